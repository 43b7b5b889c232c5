#include "Platform/DesktopTrash.h"

#include "Platform/FileOperations.h"
#include "Platform/LogCategories.h"
#include "Platform/TrashInfo.h"

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace DesktopTrash {

namespace {

using Done = std::expected<void, FileOperationError>;

// An item to trash: its folder with every link resolved, and its own name as it is, so that a
// link is trashed itself rather than what it points to.
struct ItemToTrash {
    QByteArray folder;
    QByteArray name;
    // The file system of the folder, which holds the item's name: the one it is renamed on.
    dev_t device = 0;

    QByteArray path() const { return (folder == "/" ? QByteArray() : folder) + '/' + name; }
};

struct TrashFolder {
    // The folder holding `files/` and `info/`.
    QByteArray folder;
    // The top folder of the file system whose Trash this is; empty for the home Trash, whose
    // records give absolute paths.
    QByteArray topFolder;
};

QString shownPath(const QByteArray &path)
{
    return QFile::decodeName(path);
}

// Trashing resolves clashes of names itself, so none of its failures means "already there".
std::unexpected<FileOperationError> trashFailure(int error, const QString &doing = {})
{
    FileOperationError failure = FileOperationError::fromSystemError(error);
    failure.code = FileOperationError::Code::other;
    if (!doing.isEmpty())
        failure.message = doing + QStringLiteral(": ") + failure.message;
    return std::unexpected(failure);
}

QByteArray parentFolder(const QByteArray &path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArray("/") : path.left(slash);
}

std::expected<QByteArray, int> resolvedPath(const QByteArray &path)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.constData(), nullptr), &std::free);
    if (!resolved)
        return std::unexpected(errno);
    return QByteArray(resolved.get());
}

std::expected<ItemToTrash, FileOperationError> itemAt(const QString &path)
{
    const QByteArray absolute = QFile::encodeName(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    const QByteArray name = absolute.mid(absolute.lastIndexOf('/') + 1);
    if (name.isEmpty() || name == "..")
        return trashFailure(EINVAL);
    const std::expected<QByteArray, int> folder = resolvedPath(parentFolder(absolute));
    if (!folder)
        return trashFailure(folder.error());
    ItemToTrash item{*folder, name};
    struct stat status {};
    if (::stat(item.folder.constData(), &status) != 0)
        return trashFailure(errno);
    item.device = status.st_dev;
    if (::lstat(item.path().constData(), &status) != 0)
        return trashFailure(errno);
    return item;
}

// The file system that a folder is on, or would be on once made.
dev_t deviceForFolder(QByteArray path)
{
    struct stat status {};
    while (::stat(path.constData(), &status) != 0 && path != "/")
        path = parentFolder(path);
    return status.st_dev;
}

// The highest folder above `folder` on the same file system: where that file system is mounted.
QByteArray topFolderOf(QByteArray folder, dev_t device)
{
    while (folder != "/") {
        const QByteArray above = parentFolder(folder);
        struct stat status {};
        if (::stat(above.constData(), &status) != 0 || status.st_dev != device)
            break;
        folder = above;
    }
    return folder;
}

// Makes the folder and those missing above it for the user alone; 0, or why it could not.
int makePrivateFolders(const QByteArray &path)
{
    struct stat status {};
    if (::stat(path.constData(), &status) == 0)
        return S_ISDIR(status.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    if (const int error = makePrivateFolders(parentFolder(path)))
        return error;
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return errno;
    return 0;
}

std::expected<TrashFolder, FileOperationError> homeTrash()
{
    const QByteArray folder = QFile::encodeName(homeTrashPath());
    for (const char *subfolder : {"/files", "/info"})
        if (const int error = makePrivateFolders(folder + subfolder))
            return trashFailure(error, QStringLiteral("Could not make the Trash folder “%1”").arg(shownPath(folder + subfolder)));
    return TrashFolder{folder, {}};
}

// A folder of the user's own in a place others share: made when missing, and trusted only when
// it is a real folder, not a link, and belongs to the user.
bool isOwnFolder(const QByteArray &path)
{
    if (::mkdir(path.constData(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == ::geteuid();
}

bool isUsableTrash(const QByteArray &folder)
{
    return isOwnFolder(folder) && isOwnFolder(folder + "/files") && isOwnFolder(folder + "/info");
}

// The administrator's shared `.Trash` counts only as a sticky folder, so that no user can take
// away or replace another's folder in it. One that is there but unsafe is passed by and logged,
// for the administrator to mend.
bool isSharedTrash(const QByteArray &folder)
{
    struct stat status {};
    if (::lstat(folder.constData(), &status) != 0)
        return false;
    const bool safe = S_ISDIR(status.st_mode) && (status.st_mode & S_ISVTX);
    if (!safe)
        qCWarning(lcFiles) << "Not trashing into" << shownPath(folder) << "as it is not a sticky folder (and no link)";
    return safe;
}

std::optional<TrashFolder> volumeTrash(const QByteArray &topFolder)
{
    const QByteArray base = topFolder == "/" ? QByteArray() : topFolder;
    const QByteArray uid = QByteArray::number(::getuid());
    if (isSharedTrash(base + "/.Trash") && isUsableTrash(base + "/.Trash/" + uid))
        return TrashFolder{base + "/.Trash/" + uid, topFolder};
    if (isUsableTrash(base + "/.Trash-" + uid))
        return TrashFolder{base + "/.Trash-" + uid, topFolder};
    return std::nullopt;
}

std::expected<TrashFolder, FileOperationError> trashFor(const ItemToTrash &item)
{
    if (item.device != deviceForFolder(QFile::encodeName(homeTrashPath())))
        if (std::optional<TrashFolder> volume = volumeTrash(topFolderOf(item.folder, item.device)))
            return *volume;
    return homeTrash();
}

bool holdsTrash(const ItemToTrash &item, const TrashFolder &trash)
{
    const std::expected<QByteArray, int> folder = resolvedPath(trash.folder);
    const QByteArray path = item.path();
    return folder && (*folder == path || folder->startsWith(QByteArray(path + '/')));
}

QByteArray recordedPath(const ItemToTrash &item, const TrashFolder &trash)
{
    const QByteArray path = item.path();
    if (trash.topFolder.isEmpty())
        return path;
    return path.mid(trash.topFolder == "/" ? 1 : trash.topFolder.size() + 1);
}

constexpr QByteArrayView recordSuffix = ".trashinfo";

// The item's name for its `attempt`th try in the Trash, short enough that its record's name
// fits in a folder too; a shortened name is cut before a whole UTF-8 character.
QByteArray nameInTrash(const QByteArray &name, int attempt)
{
    const QByteArray number = attempt == 1 ? QByteArray() : '.' + QByteArray::number(attempt);
    QByteArray kept = name;
    const qsizetype room = NAME_MAX - recordSuffix.size() - number.size();
    if (kept.size() > room) {
        kept.truncate(room);
        while (!kept.isEmpty() && (uchar(kept.back()) & 0xC0) == 0x80)
            kept.chop(1);
        if (!kept.isEmpty() && uchar(kept.back()) >= 0xC0)
            kept.chop(1);
    }
    return kept + number;
}

// Writes a new record, claiming its name: 0, EEXIST when another item holds the name, or why
// it could not be written (and then nothing of it is left).
int writeRecord(const QByteArray &path, const QByteArray &text)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    const ssize_t written = ::write(fd, text.constData(), size_t(text.size()));
    int error = written == text.size() ? 0 : written < 0 ? errno : ENOSPC;
    if (::close(fd) != 0 && error == 0)
        error = errno;
    if (error != 0)
        ::unlink(path.constData());
    return error;
}

// Renames the item into the Trash; across file systems copies it there instead, after making
// sure the original can be removed. True when it was copied, so the original is still to go.
std::expected<bool, FileOperationError> bringIn(const ItemToTrash &item, const QByteArray &target)
{
    const QString from = shownPath(item.path());
    const QString to = shownPath(target);
    if (Done renamed = FileOperations::rename(from, to); renamed)
        return false;
    else if (renamed.error().systemError != EXDEV)
        return std::unexpected(renamed.error());
    if (::access(item.folder.constData(), W_OK) != 0)
        return trashFailure(errno, QStringLiteral("Could not remove it from “%1”").arg(shownPath(item.folder)));
    if (Done copied = FileOperations::copy(from, to); !copied)
        return std::unexpected(copied.error());
    return true;
}

std::expected<QString, FileOperationError> placeIn(const TrashFolder &trash, const ItemToTrash &item)
{
    const QByteArray record = TrashInfo{recordedPath(item, trash), QDateTime::currentDateTime()}.text();
    for (int attempt = 1; attempt <= 100000; ++attempt) {
        const QByteArray name = nameInTrash(item.name, attempt);
        const QByteArray recordPath = trash.folder + "/info/" + name + recordSuffix;
        const QByteArray target = trash.folder + "/files/" + name;
        if (const int error = writeRecord(recordPath, record); error == EEXIST)
            continue;
        else if (error != 0)
            return trashFailure(error, QStringLiteral("Could not write “%1”").arg(shownPath(recordPath)));
        const std::expected<bool, FileOperationError> brought = bringIn(item, target);
        if (!brought) {
            ::unlink(recordPath.constData());
            // An item without a record took the name; the next free one will do.
            if (brought.error().code == FileOperationError::Code::exists)
                continue;
            return std::unexpected(brought.error());
        }
        if (*brought)
            if (Done removed = FileOperations::removeRecursively(shownPath(item.path())); !removed)
                return trashFailure(removed.error().systemError,
                                    QStringLiteral("A copy is in the Trash, but the original could not be removed completely"));
        return shownPath(target);
    }
    return trashFailure(EEXIST, QStringLiteral("The Trash holds too many items named “%1”").arg(shownPath(item.name)));
}

} // namespace

QString homeTrashPath()
{
    const QString data = qEnvironmentVariable("XDG_DATA_HOME");
    const QString base = QDir::isAbsolutePath(data) ? data : QDir::homePath() + QStringLiteral("/.local/share");
    return QDir::cleanPath(base + QStringLiteral("/Trash"));
}

std::expected<QString, FileOperationError> moveToTrash(const QString &path)
{
    const std::expected<ItemToTrash, FileOperationError> item = itemAt(path);
    if (!item)
        return std::unexpected(item.error());
    const std::expected<TrashFolder, FileOperationError> trash = trashFor(*item);
    if (!trash)
        return std::unexpected(trash.error());
    if (holdsTrash(*item, *trash))
        return std::unexpected(FileOperationError{FileOperationError::Code::other, EINVAL, QStringLiteral("The Trash is inside it.")});
    return placeIn(*trash, *item);
}

} // namespace DesktopTrash
