#include "Platform/UserDefaultsLock.h"

#include "Platform/UserDefaultsFile.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

QString lockPathFor(const QString &path)
{
    return QFileInfo(path).absolutePath() + QStringLiteral("/.lock");
}

UserDefaultsError lockFailure(const QString &path, const QString &reason)
{
    return UserDefaultsFile::writeFailure(
        path, QStringLiteral("its lock file “%1” %2").arg(lockPathFor(path), reason));
}

// Opened without following a link planted in its place, and refused unless it is a regular
// file of this user: whoever else owns it could hold it for ever.
std::expected<int, UserDefaultsError> openLockFile(const QString &path)
{
    const int descriptor =
        ::open(QFile::encodeName(lockPathFor(path)).constData(),
               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (descriptor < 0) {
        const int error = errno;
        return std::unexpected(lockFailure(
            path, error == ELOOP
                      ? QStringLiteral("is a symbolic link")
                      : QStringLiteral("could not be opened (%1)").arg(qt_error_string(error))));
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_uid != ::geteuid()) {
        ::close(descriptor);
        return std::unexpected(lockFailure(path, QStringLiteral("is not a file of this user")));
    }
    if ((status.st_mode & 077) != 0)
        (void)::fchmod(descriptor, 0600);
    return descriptor;
}

// Whether the last wait in this process ran out.
std::atomic_bool lastWaitRanOut = false;

// Polls rather than blocks, so that the wait has an end.
std::expected<void, UserDefaultsError> waitForLock(int descriptor, const QString &path)
{
    const std::chrono::milliseconds patience =
        lastWaitRanOut ? UserDefaultsLock::patienceAfterTimeout : UserDefaultsLock::patience;
    const QDeadlineTimer deadline(patience);
    for (auto pause = 1ms;; pause = std::min(pause * 2, 10ms)) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            lastWaitRanOut = false;
            return {};
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return std::unexpected(lockFailure(
                path, QStringLiteral("could not be locked (%1)").arg(qt_error_string(errno))));
        if (deadline.hasExpired()) {
            lastWaitRanOut = true;
            return std::unexpected(lockFailure(
                path, QStringLiteral("was held by another process for more than %1 seconds")
                          .arg(patience.count() / 1000.0)));
        }
        std::this_thread::sleep_for(
            std::min(pause, std::chrono::milliseconds(deadline.remainingTime())));
    }
}

} // namespace

std::expected<UserDefaultsLock, UserDefaultsError> UserDefaultsLock::take(const QString &path)
{
    if (auto folderReady = UserDefaultsFile::ensureFolder(path); !folderReady)
        return std::unexpected(folderReady.error());
    const auto descriptor = openLockFile(path);
    if (!descriptor)
        return std::unexpected(descriptor.error());
    UserDefaultsLock lock(*descriptor);
    if (auto locked = waitForLock(*descriptor, path); !locked)
        return std::unexpected(locked.error());
    return lock;
}

UserDefaultsLock::UserDefaultsLock(UserDefaultsLock &&other) noexcept
    : m_descriptor(std::exchange(other.m_descriptor, -1))
{
}

UserDefaultsLock::~UserDefaultsLock()
{
    // Closing the only descriptor of the open file releases its lock.
    if (m_descriptor >= 0)
        ::close(m_descriptor);
}
