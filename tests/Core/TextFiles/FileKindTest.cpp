/*
 * Checks how a file is judged to be text, binary or unknown: by its name alone, by bytes in
 * memory, and by a path read up to a limit. Names go through `FileKind::named`, with or without a
 * registry of languages, and may stay unknown; bytes and paths go through `FileKind::contents`,
 * where the tables expect text or binary. The tests share little more than `write`, which puts a
 * file under the test's own folder, and `nameOf`, which makes a mismatch readable.
 */
#include "Core/TextFiles/FileKind.h"

#include "Core/Languages/LanguageRegistry.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Turns a kind into a word so that a failed `EXPECT_STREQ` prints "text" against "binary". The
// switch has no default; a value outside its three cases falls out to "?", which equals none of
// the expected words.
const char *nameOf(FileKind::Kind kind)
{
    switch (kind) {
    case FileKind::text:
        return "text";
    case FileKind::binary:
        return "binary";
    case FileKind::unknown:
        return "unknown";
    }
    return "?";
}

class FileKindTest : public IsolatedTest {
protected:
    QString write(const QString &name, const QByteArray &bytes)
    {
        return writeTestFile(pathFor(name), bytes);
    }
};

TEST_F(FileKindTest, ByName)
{
    const std::pair<QString, FileKind::Kind> cases[] = {
        // A language claims it.
        {u"main.c"_qs, FileKind::text},
        {u"Makefile"_qs, FileKind::text},
        {u"notes.TXT"_qs, FileKind::text},
        // No extension and no language: the content decides.
        {u"LICENSE"_qs, FileKind::unknown},
        {u"trailing."_qs, FileKind::unknown},
        // The fixed list, in any case.
        {u"library.DLL"_qs, FileKind::binary},
        {u"module.so"_qs, FileKind::binary},
        {u"cache.sqlite3"_qs, FileKind::binary},
        {u"talk.key"_qs, FileKind::binary},
        // The type database: text, one of the binary kinds, or neither.
        {u"table.csv"_qs, FileKind::text},
        {u"drawing.svg"_qs, FileKind::text},
        {u"photo.png"_qs, FileKind::binary},
        {u"song.mp3"_qs, FileKind::binary},
        {u"movie.mkv"_qs, FileKind::binary},
        {u"bundle.tar"_qs, FileKind::binary},
        {u"bundle.ZIP"_qs, FileKind::binary},
        {u"install.iso"_qs, FileKind::binary},
        {u"face.woff2"_qs, FileKind::binary},
        {u"paper.pdf"_qs, FileKind::binary},
        {u"sheet.xlsx"_qs, FileKind::binary},
        {u"slides.odp"_qs, FileKind::binary},
        {u"package.deb"_qs, FileKind::binary},
        {u"mystery.qqqq"_qs, FileKind::unknown},
    };
    for (const auto &[name, expected] : cases) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_STREQ(nameOf(FileKind::named(name)), nameOf(expected));
        EXPECT_STREQ(nameOf(FileKind::named(name)), nameOf(expected)) << "asked again, from the cache";
    }
}

TEST_F(FileKindTest, LanguageWinsOverTheBinaryList)
{
    // This definition claims the extension `bin`, which counts as binary when no registry is
    // passed, as the last check shows. The same name is asked with the registry first, so an
    // answer remembered from one lookup must not leak into the other.
    LanguageDefinition firmware;
    firmware.id = u"firmware"_qs;
    firmware.name = u"Firmware Listing"_qs;
    firmware.extensions = {u"bin"_qs};
    const auto registry = LanguageRegistry::fromFile(write(
        u"languages.json"_qs,
        QJsonDocument(QJsonArray{LanguageDefinition::plainText().toJson(), firmware.toJson()}).toJson()));
    EXPECT_EQ(FileKind::named(u"image.bin"_qs, *registry), FileKind::text);
    EXPECT_EQ(FileKind::named(u"image.bin"_qs), FileKind::binary);
}

TEST_F(FileKindTest, AnyThreadGetsTheSameAnswers)
{
    // Fifty rounds of five names make 250 lookups. `round % 5` yields only `c.zzz0` to `c.zzz4`,
    // so the same names come up again and again on different threads.
    QStringList names;
    for (int round = 0; round < 50; ++round)
        names << u"a.png"_qs << u"b.rs"_qs << u"c.zzz%1"_qs.arg(round % 5) << u"d.mp4"_qs << u"e.md"_qs;
    // `blockingMapped` keeps the order of its input, so the result at index i belongs to
    // `names[i]` and can be compared with an answer from this thread.
    const QList<FileKind::Kind> expected = QtConcurrent::blockingMapped(names, [](const QString &name) {
        return FileKind::named(name);
    });
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(expected[i], FileKind::named(names[i])) << names[i].toStdString();
}

TEST_F(FileKindTest, ByContent)
{
    // A zero byte means binary unless a UTF-16 mark comes first: FF FE 61 00 62 00 is text, while
    // 61 00 62 is binary. FF FD is no mark, so the zero after it counts.
    const std::pair<QByteArray, FileKind::Kind> cases[] = {
        {{}, FileKind::text},
        {QByteArrayLiteral("plain words\n"), FileKind::text},
        {QByteArray::fromHex("fffe61006200"), FileKind::text},
        {QByteArray::fromHex("feff00610062"), FileKind::text},
        {QByteArray::fromHex("efbbbf6100"), FileKind::text},
        {QByteArray::fromHex("610062"), FileKind::binary},
        {QByteArray::fromHex("00"), FileKind::binary},
        {QByteArray::fromHex("fffd00"), FileKind::binary},
    };
    for (const auto &[bytes, expected] : cases)
        EXPECT_STREQ(nameOf(FileKind::contents(bytes)), nameOf(expected)) << bytes.toHex().toStdString();
}

TEST_F(FileKindTest, FromAFile)
{
    const QString fifo = pathFor(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    ASSERT_TRUE(QDir().mkpath(pathFor(QStringLiteral("folder"))));
    // The zero sits at index 100, so a limit of 101 bytes just takes it in and a limit of 100 just
    // leaves it out.
    const QByteArray zeroAfterLimit = QByteArray(100, 'a') + '\0';

    struct Case {
        const char *what;
        QString path;
        qint64 limit;
        FileKind::Kind expected;
    };
    const Case cases[] = {
        {"zero byte within the limit", write(u"z.dat"_qs, zeroAfterLimit), 101, FileKind::binary},
        {"zero byte after the limit", write(u"y.dat"_qs, zeroAfterLimit), 100, FileKind::text},
        {"text", write(u"t.dat"_qs, "words\n"), 8192, FileKind::text},
        {"empty file", write(u"e.dat"_qs, {}), 8192, FileKind::text},
        {"missing file", pathFor(u"missing.dat"_qs), 8192, FileKind::text},
        {"folder", pathFor(u"folder"_qs), 8192, FileKind::text},
        // Never waited on, never read.
        {"pipe", fifo, 8192, FileKind::text},
        {"device", u"/dev/zero"_qs, 8192, FileKind::text},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        // Opening a pipe for reading normally blocks until a writer appears, so the time is
        // checked as well as the answer. `/dev/zero` would look binary if its bytes were read.
        QElapsedTimer clock;
        clock.start();
        EXPECT_STREQ(nameOf(FileKind::contents(testCase.path, testCase.limit)), nameOf(testCase.expected));
        EXPECT_LT(clock.elapsed(), 1000);
    }

    // The superuser can read the file whatever its permissions are, and its ten zero bytes would
    // then make it binary.
    if (::geteuid() != 0) {
        const QString unreadable = write(u"u.dat"_qs, QByteArray(10, '\0'));
        ASSERT_TRUE(QFile::setPermissions(unreadable, {}));
        EXPECT_EQ(FileKind::contents(unreadable, 8192), FileKind::text);
    }
}

} // namespace
