/*
 * Checks a plug-in package and unpacks it into a private temporary folder. prepare() opens the
 * file once, scans the central directory and refuses bad names, links and sizes before anything is
 * written. Only then does it make the folder, extract the entries, walk the resulting tree again
 * and have PluginBundle read it. The first problem ends the work, and one found after the folder
 * was made also removes that folder. The result carries both the bundle's path and the temporary
 * root.
 */
#include "Core/Plugins/PluginArchive.h"

#include "Core/Plugins/PluginBundle.h"
#include "Core/Plugins/PluginZipLibrary.h"
#include "Core/Plugins/ZipCentralDirectory.h"
#include "Platform/AppPaths.h"

#include <QFile>
#include <QSet>
#include <QUuid>

#include <array>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Zip = PluginZipLibrary::Functions;

constexpr QLatin1StringView packageExtension(".halvenorplugin.zip");
constexpr QLatin1StringView folderExtension(".halvenorplugin");

PluginArchiveError archiveRefusal(PluginArchiveError::Kind kind, const QString &text = {})
{
    return PluginArchiveError::of(kind, text);
}

// Takes the error number as an argument so that callers hand over errno before another call can
// change it. The text reads as the name, a colon and the system's reason.
PluginArchiveError systemRefusal(int error, const QString &what)
{
    return archiveRefusal(PluginArchiveError::Kind::fileSystem,
                          what + u": "_qs + QString::fromLocal8Bit(std::strerror(error)));
}

// One entry as the central directory gives it.
struct ArchiveEntry {
    // The entry's number in the archive, by which extraction opens it again.
    zip_uint64_t index = 0;
    QString path;
    // The path's pieces; a folder entry's trailing "/" gives no piece.
    QStringList pieces;
    bool isFolder = false;
    // The size the directory declares; extraction holds the data to exactly this many bytes.
    zip_uint64_t size = 0;
};

// What the scan of the central directory found: every entry, and the one top-level name.
struct ArchiveScan {
    QList<ArchiveEntry> entries;
    QString topName;
};

// Carries the function table because libzip is reached through pointers. Discarding closes the
// archive without writing any changes.
struct ArchiveCloser {
    const Zip *zip;
    void operator()(zip_t *archive) const { zip->discard(archive); }
};
using OpenArchive = std::unique_ptr<zip_t, ArchiveCloser>;

bool isSymbolicLinkEntry(const Zip &zip, zip_t *archive, zip_uint64_t index)
{
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip.externalAttributes(archive, index, 0, &system, &attributes) != 0)
        return false;
    // The high half holds a UNIX mode; other systems leave it zero.
    return ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Checks one name and fills `pieces` as it goes; the pieces may only be used when no problem is
// returned.
std::optional<PluginArchiveError> unsafePathProblem(const QString &path, const QByteArray &stored, QStringList &pieces)
{
    // libzip shows a NUL of the stored name as a space; the stored bytes tell.
    if (stored.contains('\0'))
        return archiveRefusal(PluginArchiveError::Kind::unsafePath, QString::fromUtf8(stored));
    // A leading "/" would make the path absolute, and a backslash is refused rather than read as a
    // separator.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.contains(QLatin1Char('\\')) || path.contains(QChar(0)))
        return archiveRefusal(PluginArchiveError::Kind::unsafePath, path);
    pieces = path.split(QLatin1Char('/'));
    // "p/lib/" splits into "p", "lib" and an empty piece, which is dropped. Only one is dropped,
    // so "p/lib//" still holds an empty piece and is refused below.
    if (pieces.last().isEmpty())
        pieces.removeLast();
    // A ".." piece could lead out of the root, while empty and "." pieces would give one file
    // several spellings.
    const bool unsafe = pieces.isEmpty() || std::any_of(pieces.begin(), pieces.end(), [](const QString &piece) {
        return piece.isEmpty() || piece == QLatin1StringView(".") || piece == QLatin1StringView("..");
    });
    if (unsafe)
        return archiveRefusal(PluginArchiveError::Kind::unsafePath, path);
    return std::nullopt;
}

// The entries in the archive's order, refused at the first that breaks a rule. `storedNames`
// are the names as the file holds them, which must be as many as libzip sees.
std::expected<ArchiveScan, PluginArchiveError> scanEntries(const Zip &zip, zip_t *archive, const QList<QByteArray> &storedNames)
{
    const zip_int64_t count = zip.numberOfEntries(archive, 0);
    // The two lists are matched by position below, so unequal lengths would pair a name with the
    // wrong entry or run past the end.
    if (count < 0 || count != storedNames.size())
        return std::unexpected(archiveRefusal(PluginArchiveError::Kind::unreadable));
    ArchiveScan scan;
    QSet<QString> topNames;
    zip_uint64_t total = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        // Exactly `mostEntries` entries pass; the next one is refused.
        if (index == PluginArchive::mostEntries)
            return std::unexpected(archiveRefusal(PluginArchiveError::Kind::tooManyEntries));
        zip_stat_t status {};
        // libzip marks which fields it filled in, and the name and size may only be used when
        // their bits are set.
        if (zip.statIndex(archive, zip_uint64_t(index), 0, &status) != 0 || !(status.valid & ZIP_STAT_NAME)
            || !(status.valid & ZIP_STAT_SIZE))
            return std::unexpected(archiveRefusal(PluginArchiveError::Kind::unreadable));
        ArchiveEntry entry;
        entry.index = zip_uint64_t(index);
        entry.path = QString::fromUtf8(status.name);
        // Links are refused by their recorded mode before any path of the archive is created on
        // disk.
        if (isSymbolicLinkEntry(zip, archive, entry.index))
            return std::unexpected(archiveRefusal(PluginArchiveError::Kind::symbolicLink, entry.path));
        if (std::optional<PluginArchiveError> problem = unsafePathProblem(entry.path, storedNames[index], entry.pieces))
            return std::unexpected(*problem);
        entry.isFolder = entry.path.endsWith(QLatin1Char('/'));
        entry.size = status.size;
        topNames.insert(entry.pieces.first());
        // The running sum is checked at each entry and for overflow, so huge declared sizes cannot
        // wrap round to a small total.
        if (__builtin_add_overflow(total, status.size, &total) || total > zip_uint64_t(PluginArchive::largestExpanded))
            return std::unexpected(archiveRefusal(PluginArchiveError::Kind::tooLarge));
        scan.entries.append(std::move(entry));
    }
    // All entries have to share one first piece that ends in the folder extension, in any letter
    // case. "a.halvenorplugin/x" beside "readme.txt" gives two top names and is refused.
    if (topNames.size() != 1 || !topNames.begin()->toLower().endsWith(folderExtension))
        return std::unexpected(archiveRefusal(PluginArchiveError::Kind::invalidLayout));
    scan.topName = *topNames.begin();
    return scan;
}

// Joins the root and the first `count` pieces, in the encoding the file system calls expect.
QByteArray extractedNameOf(const QString &root, const QStringList &pieces, qsizetype count)
{
    return QFile::encodeName(root + QLatin1Char('/') + pieces.first(count).join(QLatin1Char('/')));
}

// Makes every folder on the way to the entry (and the entry itself when it is a folder), 0755.
std::optional<PluginArchiveError> makeFolders(const QString &root, const ArchiveEntry &entry)
{
    // The file "p/lib/a.js" has three pieces and needs two folders; the folder entry "p/lib/" has
    // two pieces and both are made.
    const qsizetype folders = entry.isFolder ? entry.pieces.size() : entry.pieces.size() - 1;
    for (qsizetype depth = 1; depth <= folders; ++depth) {
        const QByteArray folder = extractedNameOf(root, entry.pieces, depth);
        if (::mkdir(folder.constData(), 0755) == 0)
            continue;
        const int error = errno;
        struct stat status {};
        // An existing folder is normal, since entries share parents and an archive need not list a
        // folder before its files.
        if (error != EEXIST)
            return systemRefusal(error, entry.path);
        // lstat does not follow links, so only a real folder is accepted; a file already unpacked
        // under that name ends the extraction.
        if (::lstat(folder.constData(), &status) != 0 || !S_ISDIR(status.st_mode))
            return systemRefusal(ENOTDIR, entry.path);
    }
    return std::nullopt;
}

// Closes the descriptor however the step ends.
struct ExtractedFile {
    int fd;
    ~ExtractedFile() { ::close(fd); }
};

bool writeWhole(int fd, const char *bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, bytes, size);
        // An interrupted write is simply tried again; after a partial one the loop goes on with
        // the remaining bytes.
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        bytes += written;
        size -= size_t(written);
    }
    return true;
}

// Fills a new file with the entry's bytes, no more than the directory declared: libzip hands
// out whatever the compressed data expands to, so a directory that lies about a size would
// otherwise fill the disk before the tree is checked. libzip checks the CRC-32 at the end.
std::optional<PluginArchiveError> extractFile(const Zip &zip, zip_t *archive, const QString &root, const ArchiveEntry &entry)
{
    const QByteArray name = extractedNameOf(root, entry.pieces, entry.pieces.size());
    // O_EXCL demands a new file, so a second entry with the same path fails instead of overwriting
    // the first. O_NOFOLLOW refuses a link as the last piece.
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return systemRefusal(errno, entry.path);
    const ExtractedFile file{fd};
    const std::unique_ptr<zip_file_t, int (*)(zip_file_t *)> source(zip.openIndex(archive, entry.index, 0), zip.close);
    if (!source)
        return archiveRefusal(PluginArchiveError::Kind::reader, QString::fromUtf8(zip.archiveError(archive)));
    std::array<char, 64 * 1024> buffer;
    zip_uint64_t total = 0;
    for (;;) {
        const zip_int64_t got = zip.read(source.get(), buffer.data(), buffer.size());
        if (got < 0)
            return archiveRefusal(PluginArchiveError::Kind::reader, QString::fromUtf8(zip.fileError(source.get())));
        if (got == 0)
            break;
        total += zip_uint64_t(got);
        // Checked before writing, so the file never grows past its declared size.
        if (total > entry.size)
            return archiveRefusal(PluginArchiveError::Kind::unreadable);
        if (!writeWhole(fd, buffer.data(), size_t(got)))
            return systemRefusal(errno, entry.path);
    }
    // Data that ends early is refused as well; the size has to match exactly.
    if (total != entry.size)
        return archiveRefusal(PluginArchiveError::Kind::unreadable);
    return std::nullopt;
}

std::optional<PluginArchiveError> extractEntries(const Zip &zip, zip_t *archive, const QString &root, const ArchiveScan &scan)
{
    // Folders come first for each entry, because opening a file does not create its parents.
    for (const ArchiveEntry &entry : scan.entries) {
        if (std::optional<PluginArchiveError> problem = makeFolders(root, entry))
            return problem;
        if (!entry.isFolder)
            if (std::optional<PluginArchiveError> problem = extractFile(zip, archive, root, entry))
                return problem;
    }
    return std::nullopt;
}

// The unpacked folder once more, as the file system now has it: a folder, no links in it, at
// most `mostEntries` items and `largestExpanded` bytes of files.
std::optional<PluginArchiveError> verifyExtractedTree(const QString &folder)
{
    namespace fs = std::filesystem;
    const fs::path top(QFile::encodeName(folder).toStdString());
    std::error_code error;
    // symlink_status looks at the item itself, so a link to a folder is not taken for one. A
    // package whose single top-level entry is a file is refused here.
    if (!fs::is_directory(fs::symlink_status(top, error)))
        return archiveRefusal(PluginArchiveError::Kind::invalidLayout);
    fs::recursive_directory_iterator walk(top, error);
    if (error)
        return archiveRefusal(PluginArchiveError::Kind::unreadable);
    qint64 items = 0;
    qint64 bytes = 0;
    for (; walk != fs::recursive_directory_iterator(); walk.increment(error)) {
        // Counts what is on disk, which can exceed the number of entries: "p/lib/a.js" alone is
        // one entry, but the walk meets both "lib" and "a.js". The top folder itself is not
        // counted.
        if (++items > PluginArchive::mostEntries)
            return archiveRefusal(PluginArchiveError::Kind::tooManyEntries);
        const fs::file_status status = walk->symlink_status(error);
        if (error)
            return archiveRefusal(PluginArchiveError::Kind::unreadable);
        if (fs::is_symlink(status))
            return archiveRefusal(PluginArchiveError::Kind::symbolicLink, QFile::decodeName(walk->path().filename().c_str()));
        if (fs::is_regular_file(status)) {
            bytes += qint64(walk->file_size(error));
            if (error)
                return archiveRefusal(PluginArchiveError::Kind::unreadable);
            if (bytes > PluginArchive::largestExpanded)
                return archiveRefusal(PluginArchiveError::Kind::tooLarge);
        }
    }
    // A failed step turns the iterator into the end iterator, so the loop stops as if finished and
    // only the error code tells the difference.
    if (error)
        return archiveRefusal(PluginArchiveError::Kind::unreadable);
    return std::nullopt;
}

std::expected<QString, PluginArchiveError> makeTemporaryRoot()
{
    const QString root = AppPaths::temporary() + u"/HalvenorPlugin-"_qs + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    std::error_code error;
    // The error is not looked at here, because without the parent folder the mkdir below fails and
    // reports it.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(AppPaths::temporary()).toStdString()), error);
    // Mode 0700 keeps other users out, and mkdir fails if the name already exists, so the root is
    // new and empty.
    if (::mkdir(QFile::encodeName(root).constData(), 0700) != 0)
        return std::unexpected(systemRefusal(errno, root));
    return root;
}

// Steps that write: unpack into `root`, check the tree, read the plug-in.
std::optional<PluginArchiveError> unpackAndCheck(const Zip &zip, zip_t *archive, const QString &root, const ArchiveScan &scan)
{
    if (std::optional<PluginArchiveError> problem = extractEntries(zip, archive, root, scan))
        return problem;
    const QString bundle = root + QLatin1Char('/') + scan.topName;
    // The tree is checked before the bundle is read, so the reader only meets a folder within the
    // limits.
    if (std::optional<PluginArchiveError> problem = verifyExtractedTree(bundle))
        return problem;
    // Only whether the bundle reads is of interest; the result is dropped and a load error is
    // translated.
    if (const std::expected<PluginBundle, PluginLoadError> read = PluginBundle::read(bundle); !read)
        return PluginArchiveError::fromLoadError(read.error());
    return std::nullopt;
}

} // namespace

namespace PluginArchive {

std::expected<PreparedPluginArchive, PluginArchiveError> prepare(const QString &path)
{
    // Without a "/" lastIndexOf gives -1, so mid(0) takes the whole path as the name.
    const QString fileName = path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
    if (!fileName.toLower().endsWith(packageExtension))
        return std::unexpected(archiveRefusal(PluginArchiveError::Kind::wrongExtension));
    // One descriptor for every look at the file, so that nothing can be swapped in between; a
    // FIFO in its place is not waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::unexpected(systemRefusal(errno, fileName));
    // Closes the package on each return below. It is declared before the archive and so destroyed
    // after it.
    const ExtractedFile package{fd};
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return std::unexpected(systemRefusal(errno, fileName));
    if (status.st_size < 1 || status.st_size > largestPackage)
        return std::unexpected(archiveRefusal(PluginArchiveError::Kind::tooLarge));
    const Zip *zip = PluginZipLibrary::functions();
    if (!zip || !S_ISREG(status.st_mode))
        return std::unexpected(archiveRefusal(PluginArchiveError::Kind::unreadable));
    // libzip takes over the descriptor it opens from, so it gets a duplicate and `fd` stays usable
    // for reading the stored names.
    const int zipDescriptor = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    int openError = 0;
    const OpenArchive archive(zipDescriptor < 0 ? nullptr : zip->openDescriptor(zipDescriptor, 0, &openError), ArchiveCloser{zip});
    if (!archive) {
        // After a failed open the duplicate still belongs to this function; after a successful one
        // the archive closes it.
        if (zipDescriptor >= 0)
            ::close(zipDescriptor);
        return std::unexpected(archiveRefusal(PluginArchiveError::Kind::unreadable));
    }
    const std::optional<QList<QByteArray>> storedNames = ZipCentralDirectory::storedNames(fd, status.st_size);
    if (!storedNames)
        return std::unexpected(archiveRefusal(PluginArchiveError::Kind::unreadable));
    // The last check that needs nothing on disk: a package refused up to here leaves no folder
    // behind.
    const std::expected<ArchiveScan, PluginArchiveError> scan = scanEntries(*zip, archive.get(), *storedNames);
    if (!scan)
        return std::unexpected(scan.error());
    const std::expected<QString, PluginArchiveError> root = makeTemporaryRoot();
    if (!root)
        return std::unexpected(root.error());
    if (std::optional<PluginArchiveError> problem = unpackAndCheck(*zip, archive.get(), *root, *scan)) {
        // The root exists from here on, so a refused package has to take it away, including files
        // extracted before the problem.
        PreparedPluginArchive::removeRoot(*root);
        return std::unexpected(*problem);
    }
    return PreparedPluginArchive(*root + QLatin1Char('/') + scan->topName, *root);
}

} // namespace PluginArchive
