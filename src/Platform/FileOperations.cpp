/*
 * Carries out file changes through POSIX and Linux calls, turning a failed call's errno into a
 * FileOperationError. Paths are encoded to bytes before they reach the helpers. Copying and
 * removing go through copyItem and removeItem, which examine an item with lstat and recurse into
 * folders through forEachChild. A move tries a rename first and copies, then removes, only when
 * that reports EXDEV. New names are taken by calls that themselves fail with EEXIST, which leaves
 * no gap between checking a destination and claiming it.
 */
#include "Platform/FileOperations.h"

#include "Platform/DesktopTrash.h"

#include <QByteArray>
#include <QFile>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace FileOperations {

namespace {

using Result = std::expected<void, FileOperationError>;

// The default argument reads errno at the call itself, before the caller's descriptors are closed
// on the way out. Code that makes another system call first has to save the value and pass it.
std::unexpected<FileOperationError> failure(int error = errno)
{
    return std::unexpected(FileOperationError::fromSystemError(error));
}

QByteArray encoded(const QString &path)
{
    return QFile::encodeName(path);
}

// Closes a descriptor when it goes out of scope.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor &) = delete;
    Descriptor &operator=(const Descriptor &) = delete;
    int get() const { return m_fd; }
    // Closes now, so that a failure to write back shows.
    bool close()
    {
        const int fd = m_fd;
        // Cleared before closing, so the destructor cannot close the same number again after
        // another thread has been given it.
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd;
};

bool writeAll(int fd, const char *data, ssize_t size)
{
    // A write may take only part of the data: if 4096 of 65536 bytes go out, the loop carries on
    // with the remaining 61440.
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

Result copyFileData(const QByteArray &from, const QByteArray &to, mode_t mode)
{
    // The item may change after copyItem looked at it: O_NOFOLLOW refuses a link put in its place,
    // and O_NONBLOCK keeps the open from waiting for a writer if it became a pipe.
    Descriptor source(::open(from.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (source.get() < 0)
        return failure();
    // A mode without write permission, such as 0444, still lets this descriptor write, since it
    // counts only for later opens.
    Descriptor target(::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode & 07777));
    if (target.get() < 0)
        return failure();
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(source.get(), buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return failure();
        if (got == 0)
            break;
        if (!writeAll(target.get(), buffer, got))
            return failure();
    }
    if (!target.close())
        return failure();
    return {};
}

Result copyLink(const QByteArray &from, const QByteArray &to)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(from.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        return failure();
    // readlink adds no terminating zero; truncating to the returned length supplies it. The text
    // is copied unchanged, so a relative target resolves from the link's new place.
    target.truncate(length);
    if (::symlink(target.constData(), to.constData()) != 0)
        return failure();
    return {};
}

Result copyItem(const QByteArray &from, const QByteArray &to);

// Calls `visit` with the name of each item in the folder until one fails; the first failure.
template <typename Visit>
Result forEachChild(const QByteArray &folder, Visit visit)
{
    DIR *directory = ::opendir(folder.constData());
    if (!directory)
        return failure();
    Result result;
    while (const dirent *entry = ::readdir(directory)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        result = visit(name);
        if (!result)
            break;
    }
    ::closedir(directory);
    return result;
}

Result copyFolder(const QByteArray &from, const QByteArray &to, mode_t mode)
{
    // Owner access while filling it; the folder's own permissions come last.
    if (::mkdir(to.constData(), 0700) != 0)
        return failure();
    const Result result = forEachChild(from, [&](const QByteArray &name) { return copyItem(from + '/' + name, to + '/' + name); });
    // The umask narrows the mode given to mkdir but not the one given to chmod. The mask drops the
    // file type, so 040755 becomes 0755.
    if (result && ::chmod(to.constData(), mode & 07777) != 0)
        return failure();
    return result;
}

Result copyItem(const QByteArray &from, const QByteArray &to)
{
    struct stat status {};
    // lstat describes a link itself, so a link to a folder goes to copyLink and is not entered.
    if (::lstat(from.constData(), &status) != 0)
        return failure();
    if (S_ISLNK(status.st_mode))
        return copyLink(from, to);
    if (S_ISDIR(status.st_mode))
        return copyFolder(from, to, status.st_mode);
    if (S_ISREG(status.st_mode))
        return copyFileData(from, to, status.st_mode);
    if (S_ISFIFO(status.st_mode)) {
        if (::mkfifo(to.constData(), status.st_mode & 07777) != 0)
            return failure();
        return {};
    }
    // Sockets and devices belong to whoever made them; a copy of one would mean nothing.
    return {};
}

Result removeItem(const QByteArray &path)
{
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return failure();
    if (!S_ISDIR(status.st_mode)) {
        if (::unlink(path.constData()) != 0)
            return failure();
        return {};
    }
    // rmdir takes only an empty folder, so the contents go first. The first failure stops the
    // removal and leaves the remaining items in place.
    if (Result emptied = forEachChild(path, [&](const QByteArray &name) { return removeItem(path + '/' + name); }); !emptied)
        return emptied;
    if (::rmdir(path.constData()) != 0)
        return failure();
    return {};
}

// A file system that cannot rename without replacing still can link: a link never replaces.
Result renameByLinking(const QByteArray &from, const QByteArray &to)
{
    struct stat status {};
    if (::lstat(from.constData(), &status) != 0)
        return failure();
    if (S_ISDIR(status.st_mode))
        return failure(EINVAL);
    if (::link(from.constData(), to.constData()) != 0)
        return failure();
    if (::unlink(from.constData()) != 0) {
        // Saved because the unlink that takes the new name back may overwrite errno.
        const int error = errno;
        ::unlink(to.constData());
        return failure(error);
    }
    return {};
}

Result moveAcrossFileSystems(const QByteArray &from, const QByteArray &to)
{
    if (Result copied = copyItem(from, to); !copied) {
        if (copied.error().code != FileOperationError::Code::exists)
            (void)removeItem(to);
        return copied;
    }
    // An error from here is the removal's; the copy stays at the destination.
    return removeItem(from);
}

} // namespace

Result createFile(const QString &path)
{
    Descriptor file(::open(encoded(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return failure();
    if (!file.close())
        return failure();
    return {};
}

Result createFolder(const QString &path)
{
    if (::mkdir(encoded(path).constData(), 0777) != 0)
        return failure();
    return {};
}

Result rename(const QString &from, const QString &to)
{
    const QByteArray source = encoded(from);
    const QByteArray target = encoded(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {};
    // EINVAL can mean a file system without RENAME_NOREPLACE, ENOSYS a kernel without the call.
    // Moving a folder into itself also gives EINVAL, which renameByLinking returns again for
    // folders.
    if (errno == EINVAL || errno == ENOSYS)
        return renameByLinking(source, target);
    return failure();
}

Result move(const QString &from, const QString &to)
{
    Result renamed = rename(from, to);
    if (!renamed && renamed.error().systemError == EXDEV)
        return moveAcrossFileSystems(encoded(from), encoded(to));
    return renamed;
}

Result copy(const QString &from, const QString &to)
{
    const QByteArray target = encoded(to);
    Result copied = copyItem(encoded(from), target);
    // A destination that was there already is someone else's: only our own partial copy goes.
    if (!copied && copied.error().code != FileOperationError::Code::exists)
        (void)removeItem(target);
    return copied;
}

Result removeRecursively(const QString &path)
{
    return removeItem(encoded(path));
}

Result moveToTrash(const QString &path)
{
    if (auto trashed = DesktopTrash::moveToTrash(path); !trashed)
        return std::unexpected(trashed.error());
    return {};
}

} // namespace FileOperations
