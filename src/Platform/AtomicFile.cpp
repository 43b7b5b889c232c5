#include "Platform/AtomicFile.h"

#include "Platform/AtomicFileTemporary.h"
#include "Platform/LogCategories.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QRandomGenerator>

#include <atomic>
#include <cerrno>
#include <climits>
#include <csignal>
#include <system_error>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>

namespace {

using Code = FileWriteError::Code;
using Failure = std::unexpected<FileWriteError>;

// As many links as the kernel follows in one path before it gives up with ELOOP.
constexpr int mostLinks = 40;

Failure failure(int error)
{
    return Failure(FileWriteError::fromSystemError(error));
}

// The file a write replaces, at the end of any chain of symbolic links, and what it is now.
struct Target {
    QByteArray path;
    std::optional<struct stat> existing;
};

QByteArray folderOf(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

QByteArray nameOf(const QByteArray &path)
{
    return path.sliced(path.lastIndexOf('/') + 1);
}

std::expected<QByteArray, FileWriteError> linkTarget(const QByteArray &link)
{
    QByteArray target(PATH_MAX, Qt::Uninitialized);
    const ssize_t length = ::readlink(link.constData(), target.data(), size_t(target.size()));
    if (length < 0)
        return failure(errno);
    if (length == target.size())
        return failure(ENAMETOOLONG);
    target.truncate(length);
    if (target.startsWith('/'))
        return target;
    return QByteArray(folderOf(link) + '/' + target);
}

std::expected<Target, FileWriteError> resolve(QByteArray path)
{
    for (int links = 0;; ++links) {
        struct stat status {};
        if (::lstat(path.constData(), &status) != 0) {
            // A new file, or a link to one; a missing folder shows when the file is made.
            if (errno == ENOENT)
                return Target{path, std::nullopt};
            return failure(errno);
        }
        if (S_ISREG(status.st_mode))
            return Target{path, status};
        if (!S_ISLNK(status.st_mode))
            return Failure(FileWriteError::withCode(Code::notRegularFile));
        if (links == mostLinks)
            return failure(ELOOP);
        std::expected<QByteArray, FileWriteError> next = linkTarget(path);
        if (!next)
            return Failure(next.error());
        path = std::move(*next);
    }
}

struct Temporary {
    QByteArray path;
    int fd = -1;
};

// A new file beside the target, hidden, with a name no one else has taken (O_EXCL).
std::expected<Temporary, FileWriteError> createTemporary(const QByteArray &target, mode_t mode)
{
    const QByteArray folder = folderOf(target) + '/';
    const QByteArray name = nameOf(target);
    int error = EEXIST;
    for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
        const std::optional<QByteArray> temporary = AtomicFileTemporary::name(name, QRandomGenerator::global()->generate64());
        if (!temporary)
            continue;
        const QByteArray path = folder + *temporary;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd >= 0)
            return Temporary{path, fd};
        error = errno;
    }
    return failure(error);
}

// Writes every byte, carrying on after short writes and interruptions. Returns the errno of the
// first failure, or 0.
int writeAll(int fd, AtomicFile::Chunks chunks, const AtomicFile::Io &io)
{
    for (QByteArrayView chunk : chunks) {
        const char *next = chunk.data();
        qsizetype left = chunk.size();
        while (left > 0) {
            const ssize_t written = io.write(fd, next, size_t(left));
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0)
                return errno;
            // A regular file takes at least one byte or says why not; nothing at all is no progress.
            if (written == 0)
                return EIO;
            next += written;
            left -= written;
        }
    }
    return 0;
}

QString ownerText(uid_t user, gid_t group)
{
    return QStringLiteral("user %1, group %2").arg(user).arg(group);
}

// Gives the new file the old one's owner and group. Only the superuser may give a file away, but
// the owner may still give it any group they belong to, which keeps a shared-group file shared.
void keepOwner(int fd, const struct stat &old, const QByteArray &path)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0 || (now.st_uid == old.st_uid && now.st_gid == old.st_gid))
        return;
    if (::fchown(fd, old.st_uid, old.st_gid) == 0)
        return;
    if (now.st_gid != old.st_gid && ::fchown(fd, uid_t(-1), old.st_gid) == 0)
        now.st_gid = old.st_gid;
    qCWarning(lcFiles).noquote() << QStringLiteral("The file “%1” could not keep its owner (%2); it now belongs to %3.")
                                .arg(QFile::decodeName(path), ownerText(old.st_uid, old.st_gid),
                                     ownerText(now.st_uid, now.st_gid));
}

std::optional<mode_t> modeFor(const Target &target, const AtomicFile::Options &options)
{
    if (options.mode)
        return *options.mode;
    if (target.existing)
        return target.existing->st_mode & 07777;
    // Made with 0666, which the umask has narrowed as for any new file.
    return std::nullopt;
}

// What a body writer answers when the one handing out its bytes gave the write up.
constexpr int abandonedWrite = -1;

// Writes the pieces one after the other until an empty one. Returns the errno of the first
// failure, `abandonedWrite`, or 0.
int writePieces(int fd, const AtomicFile::Pieces &pieces, const AtomicFile::Io &io)
{
    for (;;) {
        const std::optional<QByteArrayView> piece = pieces();
        if (!piece)
            return abandonedWrite;
        if (piece->isEmpty())
            return 0;
        if (const int error = writeAll(fd, AtomicFile::Chunks(&*piece, 1), io))
            return error;
    }
}

// Writes a file's bytes to `fd`. Returns the errno of the first failure, `abandonedWrite`, or 0.
using WriteBody = std::function<int(int fd)>;

// Everything the temporary file needs before it may take the target's place. Returns the errno
// of the first failure, `abandonedWrite`, or 0.
int fill(int fd, const Target &target, const WriteBody &writeBody, const AtomicFile::Options &options, bool sync)
{
    if (const int error = writeBody(fd))
        return error;
    if (target.existing)
        keepOwner(fd, *target.existing, target.path);
    // After the owner: giving a file away clears its set-user and set-group bits.
    if (const std::optional<mode_t> mode = modeFor(target, options); mode && ::fchmod(fd, *mode) != 0)
        return errno;
    // Until the data is on the disk, a rename could put an empty or torn file in the old one's place.
    if (sync && options.io.fdatasync(fd) != 0)
        return errno;
    return 0;
}

// Closes a descriptor the caller wrote through. Returns the errno of a failure, or 0: some file
// systems report a failed write only here. Linux frees the descriptor even when interrupted.
int closeChecked(int fd)
{
    return ::close(fd) != 0 && errno != EINTR ? errno : 0;
}

// Makes the rename itself survive a crash. A file system that cannot sync folders says EINVAL.
// The rename has happened whatever this answers, so a failure is a warning, not a failed write.
AtomicFile::Written syncFolder(const QByteArray &folder, const AtomicFile::Io &io)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return {};
    const int error = io.fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (error == 0 || error == EINVAL)
        return {};
    const FileWriteError unsynced = FileWriteError::fromSystemError(error);
    qCWarning(lcFiles).noquote() << QStringLiteral("The folder “%1” could not be synced after a file in it was replaced: %2")
                                .arg(QFile::decodeName(folder), unsynced.message);
    return AtomicFile::Written{unsynced};
}

// Removes what killed saves of the target left beside it, the first time the target is written in
// this run: a save of this process that fails removes its own temporary file, so later ones
// would find nothing. A folder is read once in the run, not at each file's first save: replacing
// in thousands of files would read a large folder as many times as it holds files. What it
// keeps is never destroyed: the settings are written from a static destructor when the program
// ends through `exit`, after function-local statics made later than theirs are gone.
void removeLeftoversOnce(const QByteArray &target)
{
    struct Swept {
        QMutex lock;
        QSet<QByteArray> targets;
        QHash<QByteArray, QList<QByteArray>> temporaryNames;
    };
    static Swept *const swept = new Swept;
    const QByteArray folder = folderOf(target);
    std::optional<QList<QByteArray>> names;
    {
        QMutexLocker locker(&swept->lock);
        if (swept->targets.contains(target))
            return;
        swept->targets.insert(target);
        if (const auto listed = swept->temporaryNames.constFind(folder); listed != swept->temporaryNames.constEnd())
            names = *listed;
    }
    if (!names) {
        names = AtomicFileTemporary::namesIn(folder);
        QMutexLocker locker(&swept->lock);
        swept->temporaryNames.insert(folder, *names);
    }
    AtomicFileTemporary::removeLeftovers(folder, *names, nameOf(target));
}

// The temporary file that is to replace the file at `path`, filled by `writeBody` and closed;
// synced when `sync`. On any failure it is gone.
std::expected<AtomicFile::Staged, FileWriteError> stageBeside(const QString &path, const WriteBody &writeBody,
                                                              const AtomicFile::Options &options, bool sync)
{
    if (path.isEmpty())
        return failure(ENOENT);
    struct stat present {};
    if (!options.replaceExisting && ::lstat(QFile::encodeName(path).constData(), &present) == 0)
        return failure(EEXIST);
    const std::expected<Target, FileWriteError> target = resolve(QFile::encodeName(path));
    if (!target)
        return Failure(target.error());
    // The rename would replace a file the user may not change, as long as the folder is theirs.
    if (target->existing && ::faccessat(AT_FDCWD, target->path.constData(), W_OK, AT_EACCESS) != 0)
        return failure(errno);

    // Before the new temporary file, whose space a full disk may need.
    removeLeftoversOnce(target->path);

    // Private until its permissions are set, unless it is new and gets the umask's anyway.
    const mode_t creationMode = options.mode || target->existing ? S_IRUSR | S_IWUSR : 0666;
    const std::expected<Temporary, FileWriteError> temporary = createTemporary(target->path, creationMode);
    if (!temporary)
        return Failure(temporary.error());
    int error = fill(temporary->fd, *target, writeBody, options, sync);
    // The disk may start on the bytes now: the commit's sync then mostly finds them written.
    if (!sync && error == 0)
        ::sync_file_range(temporary->fd, 0, 0, SYNC_FILE_RANGE_WRITE);
    if (const int closing = closeChecked(temporary->fd); error == 0)
        error = closing;
    if (error != 0) {
        ::unlink(temporary->path.constData());
        return error == abandonedWrite ? Failure(FileWriteError::withCode(Code::abandoned)) : failure(error);
    }
    return AtomicFile::Staged{target->path, temporary->path};
}

// Gives the temporary file the target's name only where no file has it, in one step: a file
// made there meanwhile is never replaced. A file system that cannot rename so still links.
int putInPlaceOfNothing(const AtomicFile::Staged &staged)
{
    if (::renameat2(AT_FDCWD, staged.temporary.constData(), AT_FDCWD, staged.target.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    if (::link(staged.temporary.constData(), staged.target.constData()) != 0)
        return errno;
    ::unlink(staged.temporary.constData());
    return 0;
}

// Puts a synced temporary file in its target's place; on failure it is gone.
int putInPlace(const AtomicFile::Staged &staged, const AtomicFile::Options &options)
{
    const int error = !options.replaceExisting ? putInPlaceOfNothing(staged)
                      : ::rename(staged.temporary.constData(), staged.target.constData()) == 0 ? 0
                                                                                               : errno;
    if (error != 0)
        ::unlink(staged.temporary.constData());
    return error;
}

// The file at `path` replaced by what `writeBody` writes, as `AtomicFile::write` describes.
std::expected<AtomicFile::Written, FileWriteError> replace(const QString &path, const WriteBody &writeBody, const AtomicFile::Options &options)
{
    const std::expected<AtomicFile::Staged, FileWriteError> staged = stageBeside(path, writeBody, options, true);
    if (!staged)
        return Failure(staged.error());
    if (const int error = putInPlace(*staged, options))
        return failure(error);
    return syncFolder(folderOf(staged->target), options.io);
}

// Syncs the data of a closed file. Returns the errno of a failure, or 0.
int syncClosed(const QByteArray &path, const AtomicFile::Io &io)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int error = io.fdatasync(fd) == 0 ? 0 : errno;
    if (const int closing = closeChecked(fd); error == 0)
        return closing;
    return error;
}

// Threads that sync staged files at once: a sync mostly waits on the disk, and the file system
// puts the waits of several into one.
constexpr int syncingThreads = 16;

// The errno of each staged file's sync, or 0, in order.
std::vector<int> syncEach(std::span<const AtomicFile::Staged> staged, const AtomicFile::Io &io)
{
    std::vector<int> errors(staged.size(), 0);
    std::atomic<size_t> next = 0;
    const auto syncSome = [&] {
        for (size_t i = next++; i < staged.size(); i = next++)
            errors[i] = syncClosed(staged[i].temporary, io);
    };
    std::vector<std::thread> threads;
    try {
        for (size_t thread = 0; thread < std::min<size_t>(syncingThreads, staged.size()); ++thread)
            threads.emplace_back(syncSome);
    } catch (const std::system_error &) {
        // The threads that started do the work, and this one with them.
    }
    syncSome();
    for (std::thread &thread : threads)
        thread.join();
    return errors;
}

std::atomic<const AtomicFile::Io *> replacedStandardIo = nullptr;

} // namespace

namespace AtomicFile {

Io standardIo()
{
    const Io *replaced = replacedStandardIo;
    return replaced ? *replaced : Io{};
}

void replaceStandardIo(const Io *io)
{
    replacedStandardIo = io;
}

std::expected<Written, FileWriteError> write(const QString &path, Chunks chunks, const Options &options)
{
    return replace(path, [&](int fd) { return writeAll(fd, chunks, options.io); }, options);
}

std::expected<Written, FileWriteError> write(const QString &path, const Pieces &pieces, const Options &options)
{
    return replace(path, [&](int fd) { return writePieces(fd, pieces, options.io); }, options);
}

std::expected<Written, FileWriteError> write(const QString &path, QByteArrayView bytes, const Options &options)
{
    return write(path, Chunks(&bytes, 1), options);
}

std::expected<Staged, FileWriteError> stage(const QString &path, Chunks chunks, const Options &options)
{
    return stageBeside(path, [&](int fd) { return writeAll(fd, chunks, options.io); }, options, false);
}

std::vector<std::expected<Written, FileWriteError>> commit(std::span<const Staged> staged, const Options &options)
{
    const std::vector<int> errors = syncEach(staged, options.io);
    std::vector<std::expected<Written, FileWriteError>> results;
    results.reserve(staged.size());
    QHash<QByteArray, Written> folders;
    for (size_t i = 0; i < staged.size(); ++i) {
        if (errors[i] != 0) {
            discard(staged[i]);
            results.push_back(failure(errors[i]));
            continue;
        }
        if (const int error = putInPlace(staged[i], options)) {
            results.push_back(failure(error));
            continue;
        }
        results.push_back(Written{});
    }
    // After every rename, so that one sync of a folder covers all of its files.
    for (size_t i = 0; i < staged.size(); ++i) {
        if (!results[i])
            continue;
        const QByteArray folder = folderOf(staged[i].target);
        auto synced = folders.constFind(folder);
        if (synced == folders.constEnd())
            synced = folders.insert(folder, syncFolder(folder, options.io));
        results[i] = *synced;
    }
    return results;
}

void discard(const Staged &staged)
{
    ::unlink(staged.temporary.constData());
}

std::expected<void, FileWriteError> append(const QString &path, Chunks chunks, const Options &options)
{
    // Non-blocking, so that a pipe in the file's place fails at once instead of waiting.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0)
        return errno == ENOENT ? Failure(FileWriteError::withCode(Code::noSuchFile, ENOENT)) : failure(errno);
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return Failure(FileWriteError::withCode(Code::notRegularFile));
    }
    int error = writeAll(fd, chunks, options.io);
    if (error == 0 && options.io.fdatasync(fd) != 0)
        error = errno;
    if (error != 0) {
        [[maybe_unused]] const int cut = ::ftruncate(fd, status.st_size);
    }
    if (const int closing = closeChecked(fd); error == 0)
        error = closing;
    if (error != 0)
        return failure(error);
    return {};
}

void ignoreFileSizeSignal()
{
    std::signal(SIGXFSZ, SIG_IGN);
}

} // namespace AtomicFile
