/*
 * Streams an xz tar archive through libarchive and writes its entries into a new folder, dropping
 * the top folder's name: "Halvenor/bin/tool" becomes "bin/tool" in the target. `unpack` makes the
 * target and reads one header at a time; `writeEntry` vets that entry, opens its parent through
 * `openFolder` and makes the folder, link or file. A file's data must be read before the next
 * header, as both come from one stream. The first complaint ends the run and leaves what was
 * already written; `flushTree` runs only after the last entry.
 */
#include "Core/Updates/ReleaseUnpacker.h"

#include "Core/Updates/ArchiveLibrary.h"

#include <QStringList>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ReleaseUnpacker {

namespace {

const QString notHalvenor = QStringLiteral("the release archive is not Halvenor");

QString unpackFailure(const QString &cause)
{
    return QStringLiteral("the release archive could not be unpacked: ") + cause;
}

// Reads `errno`, so call it straight after the failed system call.
QString systemFailure()
{
    return unpackFailure(QString::fromLocal8Bit(std::strerror(errno)));
}

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : m_fd(fd) {}
    Descriptor(Descriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    // The swap hands the old descriptor to `other`, whose destructor closes it. In `openFolder`
    // this closes each parent once its child is open.
    Descriptor &operator=(Descriptor &&other) noexcept
    {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// The parts of an entry's name below the top folder; none when it lies elsewhere or names
// ".." or an absolute path. The top folder itself has no parts.
std::optional<QStringList> partsOf(const QString &name)
{
    if (name.startsWith(u'/'))
        return std::nullopt;
    QStringList parts = name.split(u'/', Qt::SkipEmptyParts);
    // With "." dropped, "./Halvenor/./bin" comes out as just "bin". An empty name has no parts and
    // is refused below.
    parts.removeAll(QStringLiteral("."));
    if (parts.isEmpty() || parts.first() != topFolder || parts.contains(QStringLiteral("..")))
        return std::nullopt;
    parts.removeFirst();
    return parts;
}

// A link's target that resolves inside the folder whatever the links on its way: relative and
// only ever going down.
bool staysInside(const QString &target)
{
    return !target.isEmpty() && !target.startsWith(u'/') && !target.split(u'/').contains(QStringLiteral(".."));
}

// The folder `parts` name below `root`, opened (and made where missing) without following a
// link anywhere on the way.
std::optional<Descriptor> openFolder(int root, const QStringList &parts)
{
    // A duplicate, so that closing it on the way down leaves the caller's `root` open. With no
    // parts the result is the root folder itself.
    Descriptor folder(::dup(root));
    for (const QString &part : parts) {
        const QByteArray name = part.toLocal8Bit();
        // A name already there is fine, as an earlier entry may have made the folder. If it is a
        // file or a link, the `openat` below fails.
        if (::mkdirat(folder.get(), name.constData(), 0755) != 0 && errno != EEXIST)
            return std::nullopt;
        Descriptor next(::openat(folder.get(), name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (next.get() < 0)
            return std::nullopt;
        folder = std::move(next);
    }
    return folder;
}

std::optional<QString> writeFile(const ArchiveLibrary::Functions &a, struct archive *archive, int folder,
                                 const QByteArray &name, mode_t mode)
{
    // O_EXCL makes a second entry of the same name fail instead of overwriting the first, and
    // refuses a link standing there.
    Descriptor file(::openat(folder, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0)
        return systemFailure();
    for (;;) {
        const void *block = nullptr;
        size_t size = 0;
        la_int64_t offset = 0;
        const int status = a.readBlock(archive, &block, &size, &offset);
        if (status == ARCHIVE_EOF)
            break;
        // libarchive's failure codes lie below ARCHIVE_WARN; a mere warning does not stop the
        // unpacking.
        if (status < ARCHIVE_WARN)
            return unpackFailure(QString::fromLocal8Bit(a.errorString(archive)));
        // `pwrite` may take less than it was given: if 4096 of 10240 bytes at offset 0 are taken,
        // the next round writes 6144 at offset 4096.
        for (size_t written = 0; written < size;) {
            const ssize_t length = ::pwrite(file.get(), static_cast<const char *>(block) + written, size - written,
                                            off_t(offset + written));
            if (length < 0)
                return systemFailure();
            written += size_t(length);
        }
    }
    // A sparse tail, and the mode whatever the umask made of it. The file's writing back
    // starts now, while the next one is unpacked; `flushTree` waits for it.
    if (::fchmod(file.get(), mode) != 0)
        return systemFailure();
    ::sync_file_range(file.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    return std::nullopt;
}

// `nftw` calls this for each thing in the tree, and a result other than 0 stops the walk. Links
// are passed over; folders are synced as well, because they hold the names of their files.
int flushEntry(const char *path, const struct stat *, int kind, struct FTW *)
{
    if (kind != FTW_F && kind != FTW_D)
        return 0;
    Descriptor entry(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | (kind == FTW_D ? O_DIRECTORY : 0)));
    return entry.get() >= 0 && ::fsync(entry.get()) == 0 ? 0 : -1;
}

// Every file and folder of the unpacked copy on disk, before the swap script renames it into
// place: a crash after the rename must not leave a program of empty files.
std::optional<QString> flushTree(const QString &target)
{
    // Cleared first, so that a walk failing without an `errno` gets the plain sentence below, not
    // the text of an older error.
    errno = 0;
    if (::nftw(target.toLocal8Bit().constData(), flushEntry, 16, FTW_PHYS) != 0)
        return errno ? systemFailure() : unpackFailure(QStringLiteral("it could not be written to disk"));
    return std::nullopt;
}

std::optional<QString> writeEntry(const ArchiveLibrary::Functions &a, struct archive *archive,
                                  struct archive_entry *entry, int root)
{
    const std::optional<QStringList> parts = partsOf(QString::fromUtf8(a.pathname(entry)));
    const mode_t type = a.fileType(entry);
    const mode_t permissions = a.permissions(entry);
    if (!parts || a.hardlink(entry) || (permissions & (S_ISUID | S_ISGID | S_ISVTX)))
        return notHalvenor;
    // A folder entry may be the top folder itself, but a file or a link needs a name below it.
    if (type != AE_IFDIR && (parts->isEmpty() || type != AE_IFREG) && type != AE_IFLNK)
        return notHalvenor;
    if (type == AE_IFLNK && (parts->isEmpty() || !staysInside(QString::fromUtf8(a.symlink(entry)))))
        return notHalvenor;
    // For a folder all parts are opened, which also makes it; otherwise only the parents are:
    // "Halvenor/lib/a/b.so" opens "lib/a" and leaves "b.so" as the name. Parents without an entry
    // of their own are made too.
    const std::optional<Descriptor> folder = openFolder(root, type == AE_IFDIR ? *parts : parts->mid(0, parts->size() - 1));
    if (!folder)
        return systemFailure();
    if (type == AE_IFDIR)
        return std::nullopt;
    const QByteArray name = parts->last().toLocal8Bit();
    if (type == AE_IFLNK)
        return ::symlinkat(a.symlink(entry), folder->get(), name.constData()) == 0 ? std::nullopt
                                                                                     : std::optional(systemFailure());
    // A single execute bit decides: 0700 becomes 0755, 0640 becomes 0644.
    return writeFile(a, archive, folder->get(), name, (permissions & 0111) ? 0755 : 0644);
}

} // namespace

std::optional<QString> unpack(int descriptor, const QString &target)
{
    const ArchiveLibrary::Functions *a = ArchiveLibrary::functions();
    if (!a)
        return unpackFailure(QStringLiteral("libarchive is not installed"));
    // Fails on an existing path, so a second try needs the folder of the first one gone.
    if (::mkdir(target.toLocal8Bit().constData(), 0755) != 0)
        return systemFailure();
    Descriptor root(::open(target.toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (root.get() < 0)
        return systemFailure();
    std::unique_ptr<struct archive, int (*)(struct archive *)> archive(a->readNew(), a->readFree);
    a->supportXz(archive.get());
    a->supportTar(archive.get());
    if (a->openDescriptor(archive.get(), descriptor, 1 << 16) != ARCHIVE_OK)
        return unpackFailure(QString::fromLocal8Bit(a->errorString(archive.get())));
    bool any = false;
    for (;;) {
        struct archive_entry *entry = nullptr;
        const int status = a->nextHeader(archive.get(), &entry);
        if (status == ARCHIVE_EOF)
            break;
        if (status < ARCHIVE_WARN)
            return unpackFailure(QString::fromLocal8Bit(a->errorString(archive.get())));
        if (std::optional<QString> complaint = writeEntry(*a, archive.get(), entry, root.get()))
            return complaint;
        any = true;
    }
    if (!any)
        return notHalvenor;
    return flushTree(target);
}

} // namespace ReleaseUnpacker
