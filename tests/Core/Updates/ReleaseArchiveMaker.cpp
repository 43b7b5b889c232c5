/*
 * Turns JSON descriptions of archive entries into a real tar.xz for the tests. The small builders
 * return one entry each as an object, release() gathers seven of them into an array, and archive()
 * pipes such an array to a Python script, then reads the written file back and removes it. The
 * keys of these objects are the contract between the C++ side and the script, so a key must be
 * renamed on both sides at once.
 */
#include "ReleaseArchiveMaker.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>

namespace ReleaseArchiveMaker {

namespace {

// Absent keys get their defaults here: no type means a file, and no mode means octal 755 for a dir
// and 644 for the rest. Kinds in the table are stored without data.
const char *const writer = R"(
import io, json, sys, tarfile
with tarfile.open(sys.argv[1], 'w:xz') as archive:
    for e in json.load(sys.stdin):
        info = tarfile.TarInfo(e['name'])
        kind = e.get('type', 'file')
        data = e.get('data', '').encode()
        info.mode = int(e.get('mode', '755' if kind == 'dir' else '644'), 8)
        types = {'dir': tarfile.DIRTYPE, 'link': tarfile.SYMTYPE, 'hard': tarfile.LNKTYPE,
                 'fifo': tarfile.FIFOTYPE, 'char': tarfile.CHRTYPE}
        if kind in types:
            info.type = types[kind]
            info.linkname = e.get('target', '')
            info.devmajor, info.devminor = (1, 3) if kind == 'char' else (0, 0)
            archive.addfile(info)
        else:
            info.size = len(data)
            archive.addfile(info, io.BytesIO(data))
)";

} // namespace

QJsonObject file(const QString &name, const QByteArray &data, const char *mode)
{
    // JSON carries text, so the data must be valid UTF-8 to reach the archive unchanged.
    return {{u"name"_qs, name}, {u"data"_qs, QString::fromUtf8(data)}, {u"mode"_qs, QString::fromLatin1(mode)}};
}

QJsonObject folder(const QString &name)
{
    return {{u"name"_qs, name}, {u"type"_qs, u"dir"_qs}};
}

QJsonObject entry(const QString &name, const char *type, const QString &target)
{
    return {{u"name"_qs, name}, {u"type"_qs, QString::fromLatin1(type)}, {u"target"_qs, target}};
}

QJsonObject stamp(const QString &version, const QString &id)
{
    const QJsonObject object {{u"id"_qs, id}, {u"version"_qs, version}};
    return file(u"Halvenor/halvenor-release.json"_qs, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

QByteArray program(const QByteArray &word)
{
    // The word goes into the shell line unquoted, so it should hold no spaces or shell characters.
    return "#!/bin/sh\necho " + word + " > \"$HALVENOR_TEST_MARKER\"\n";
}

QJsonArray release(const QString &version)
{
    return {folder(u"Halvenor/"_qs),
            folder(u"Halvenor/bin"_qs),
            file(u"Halvenor/bin/halvenor"_qs, program("new"), "775"),
            stamp(version),
            file(u"Halvenor/lib/libpdf.so.1"_qs, "module", "664"),
            entry(u"Halvenor/lib/libpdf.so"_qs, "link", u"libpdf.so.1"_qs),
            file(u"Halvenor/share/halvenor/languages.json"_qs, "{}")};
}

QByteArray archive(const QJsonArray &entries, const QString &scratch)
{
    const QString path = scratch + u"/made.tar.xz"_qs;
    QProcess python;
    python.start(u"python3"_qs, {u"-c"_qs, QString::fromLatin1(writer), path});
    // On standard input: an argument holds at most 128 KiB.
    python.write(QJsonDocument(entries).toJson(QJsonDocument::Compact));
    // json.load reads until end of input, so without this the script and the unlimited wait below
    // would both hang.
    python.closeWriteChannel();
    if (!python.waitForFinished(-1) || python.exitCode() != 0)
        return {};
    QFile made(path);
    const QByteArray bytes = made.open(QIODevice::ReadOnly) ? made.readAll() : QByteArray();
    QFile::remove(path);
    return bytes;
}

} // namespace ReleaseArchiveMaker
