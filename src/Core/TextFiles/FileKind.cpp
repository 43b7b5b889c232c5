#include "Core/TextFiles/FileKind.h"

#include "Core/Languages/LanguageRegistry.h"
#include "Platform/FilePaths.h"

#include <QFile>
#include <QHash>
#include <QMimeDatabase>
#include <QMutex>
#include <QSet>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>

using namespace Qt::Literals::StringLiterals;

namespace {

const QSet<QString> &binaryExtensions()
{
    static const QSet<QString> extensions{
        u"o"_qs,     u"a"_qs,      u"so"_qs,   u"dylib"_qs,       u"obj"_qs,         u"lib"_qs,      u"exe"_qs,
        u"dll"_qs,   u"bin"_qs,    u"class"_qs, u"pyc"_qs,        u"pyo"_qs,         u"wasm"_qs,     u"swiftmodule"_qs,
        u"swiftdoc"_qs, u"pdb"_qs, u"db"_qs,   u"sqlite"_qs,      u"sqlite3"_qs,     u"mo"_qs,       u"nib"_qs,
        u"car"_qs,   u"xcuserstate"_qs, u"pages"_qs, u"key"_qs,   u"doc"_qs,         u"docx"_qs,     u"ppt"_qs,
        u"pptx"_qs,  u"xls"_qs,    u"rtfd"_qs, u"webarchive"_qs,
    };
    return extensions;
}

// The eleven binary kinds in the freedesktop.org type database: whole media families by their
// prefix, the rest by a type each of their members is, or derives from.
bool isBinaryType(const QMimeType &type)
{
    // Image, audiovisual content, font.
    static constexpr std::array<QLatin1StringView, 4> families{"image/"_L1, "audio/"_L1, "video/"_L1, "font/"_L1};
    static constexpr std::array<QLatin1StringView, 40> kinds{
        // Archive (office documents and Java archives derive from ZIP).
        "application/zip"_L1, "application/x-tar"_L1, "application/gzip"_L1, "application/x-bzip"_L1,
        "application/x-bzip2"_L1, "application/x-xz"_L1, "application/x-lzma"_L1, "application/zstd"_L1,
        "application/x-compress"_L1, "application/x-7z-compressed"_L1, "application/vnd.rar"_L1,
        "application/x-cpio"_L1, "application/x-archive"_L1, "application/vnd.debian.binary-package"_L1,
        "application/x-rpm"_L1,
        // Disk image.
        "application/x-raw-disk-image"_L1, "application/x-apple-diskimage"_L1, "application/vnd.squashfs"_L1,
        // Font outside the font/ family.
        "application/vnd.ms-fontobject"_L1, "application/x-font-type1"_L1, "application/x-font-bdf"_L1,
        "application/x-font-pcf"_L1,
        // PDF.
        "application/pdf"_L1,
        // Executable and Unix executable. Scripts derive from application/x-executable too, but
        // they derive from text/plain as well and are settled as text first.
        "application/x-executable"_L1, "application/x-sharedlib"_L1, "application/x-object"_L1,
        "application/x-ms-dos-executable"_L1, "application/vnd.microsoft.portable-executable"_L1,
        "application/x-mach-binary"_L1, "application/x-java"_L1,
        // Database.
        "application/vnd.sqlite3"_L1, "application/x-sqlite2"_L1, "application/vnd.ms-access"_L1,
        // Spreadsheet and presentation outside ZIP.
        "application/vnd.ms-excel"_L1, "application/vnd.ms-powerpoint"_L1, "application/vnd.lotus-1-2-3"_L1,
        "application/x-quattropro"_L1, "application/vnd.stardivision.calc"_L1,
        "application/vnd.stardivision.impress"_L1, "application/x-kpresenter"_L1,
    };
    const QString name = type.name();
    for (QLatin1StringView family : families) {
        if (name.startsWith(family))
            return true;
    }
    for (QLatin1StringView kind : kinds) {
        if (type.inherits(kind))
            return true;
    }
    return false;
}

} // namespace

FileKind::Kind FileKind::named(const QString &fileName)
{
    return named(fileName, LanguageRegistry::shared());
}

FileKind::Kind FileKind::named(const QString &fileName, const LanguageRegistry &registry)
{
    if (registry.recognizes(fileName))
        return text;
    const QString extension = FilePaths::extension(fileName).toLower();
    if (extension.isEmpty())
        return unknown;
    if (binaryExtensions().contains(extension))
        return binary;
    return byExtension(extension);
}

FileKind::Kind FileKind::byExtension(const QString &extension)
{
    static QMutex cacheLock;
    static QHash<QString, Kind> cachedByExtension;
    // Held across the query, so that each extension is looked up once.
    QMutexLocker locker(&cacheLock);
    if (const auto cached = cachedByExtension.constFind(extension); cached != cachedByExtension.constEnd())
        return *cached;

    const QMimeType type =
        QMimeDatabase().mimeTypeForFile(QStringLiteral("file.") + extension, QMimeDatabase::MatchExtension);
    Kind kind = unknown;
    if (!type.isValid() || type.isDefault())
        kind = unknown;
    else if (type.inherits(QStringLiteral("text/plain")))
        kind = text;
    else if (isBinaryType(type))
        kind = binary;
    cachedByExtension.insert(extension, kind);
    return kind;
}

FileKind::Kind FileKind::contents(QByteArrayView of)
{
    if (of.startsWith("\xEF\xBB\xBF") || of.startsWith("\xFF\xFE") || of.startsWith("\xFE\xFF"))
        return text;
    return of.contains('\0') ? binary : text;
}

FileKind::Kind FileKind::contents(const QString &at, qint64 limit)
{
    // Non-blocking, so a pipe with no writer does not hold the caller; only a regular file is
    // read at all.
    const int fd = ::open(QFile::encodeName(at).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return text;
    Kind kind = text;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && limit > 0) {
        QByteArray bytes(qsizetype(qMin<qint64>(limit, qMax<qint64>(status.st_size, 0) + 1)), Qt::Uninitialized);
        qsizetype filled = 0;
        bool failed = false;
        while (filled < bytes.size()) {
            const ssize_t count = ::read(fd, bytes.data() + filled, size_t(bytes.size() - filled));
            if (count < 0 && errno == EINTR)
                continue;
            failed = count < 0;
            if (count <= 0)
                break;
            filled += count;
        }
        if (!failed && filled > 0)
            kind = contents(QByteArrayView(bytes.constData(), filled));
    }
    ::close(fd);
    return kind;
}
