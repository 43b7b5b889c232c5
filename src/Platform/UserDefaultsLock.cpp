/*
 * Gives out an exclusive flock on the settings folder's lock file as a move-only object that holds
 * the lock while it lives. Taking it makes the folder, opens and checks the lock file, then polls
 * until the lock is free or the patience for that kind of wait is used up. Two process-wide flags
 * remember waits that ran out and shorten the next ones; any success clears both.
 */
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

// The reason must be a verb phrase, such as "is a symbolic link", because it continues a sentence
// about the lock file.
UserDefaultsError lockFailure(const QString &path, const QString &reason)
{
    return UserDefaultsFile::writeFailure(
        path, QStringLiteral("its lock file “%1” %2").arg(lockPathFor(path), reason));
}

// Opened without following a link planted in its place, and refused unless it is a regular
// file of this user: whoever else owns it could hold it for ever.
std::expected<int, UserDefaultsError> openLockFile(const QString &path)
{
    // O_CLOEXEC matters for the lock itself: a started program that inherited the descriptor would
    // keep the lock held after this process closed its own. O_NONBLOCK keeps the open from waiting
    // on a special file.
    const int descriptor =
        ::open(QFile::encodeName(lockPathFor(path)).constData(),
               O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0600);
    if (descriptor < 0) {
        // Saved at once, as building the message may change errno.
        const int error = errno;
        return std::unexpected(lockFailure(
            path, error == ELOOP
                      ? QStringLiteral("is a symbolic link")
                      : QStringLiteral("could not be opened (%1)").arg(qt_error_string(error))));
    }
    struct stat status {};
    // Checks the open descriptor, not the path, so the file examined is the one that gets locked.
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)
        || status.st_uid != ::geteuid()) {
        ::close(descriptor);
        return std::unexpected(lockFailure(path, QStringLiteral("is not a file of this user")));
    }
    // An existing file with mode 0644 gives 044 here and is narrowed, so that other users cannot
    // newly open it and hold the lock.
    if ((status.st_mode & 077) != 0)
        (void)::fchmod(descriptor, 0600);
    return descriptor;
}

// Whether the last wait of each kind in this process ran out.
std::atomic_bool lastWaitRanOut = false;
// Separate from the flag above, so that a usual wait that ran out does not cut the last write's 30
// seconds to 100 ms.
std::atomic_bool lastFinalWaitRanOut = false;

// Null for Wait::none, which neither heeds a flag nor sets one.
std::atomic_bool *ranOutFlagOf(UserDefaultsLock::Wait wait)
{
    switch (wait) {
    case UserDefaultsLock::Wait::usual:
        return &lastWaitRanOut;
    case UserDefaultsLock::Wait::final:
        return &lastFinalWaitRanOut;
    case UserDefaultsLock::Wait::none:
        break;
    }
    return nullptr;
}

std::chrono::milliseconds patienceOf(UserDefaultsLock::Wait wait)
{
    const std::atomic_bool *ranOut = ranOutFlagOf(wait);
    if (!ranOut)
        return 0ms;
    if (*ranOut)
        return UserDefaultsLock::patienceAfterTimeout;
    return wait == UserDefaultsLock::Wait::final ? UserDefaultsLock::patienceAtQuit : UserDefaultsLock::patience;
}

UserDefaultsError busyFailure(const QString &path, std::chrono::milliseconds patience)
{
    UserDefaultsError failure = lockFailure(
        path, patience > 0ms ? QStringLiteral("was held by another process for more than %1 seconds")
                                   .arg(double(patience.count()) / 1000.0)
                             : QStringLiteral("was held by another process"));
    failure.lockWasBusy = true;
    return failure;
}

// Polls rather than blocks, so that the wait has an end.
std::expected<void, UserDefaultsError> waitForLock(int descriptor, const QString &path, UserDefaultsLock::Wait wait)
{
    // Read once, so the error names the time this call really allowed, even if another thread
    // changes the flag meanwhile.
    const std::chrono::milliseconds patience = patienceOf(wait);
    std::atomic_bool *ranOut = ranOutFlagOf(wait);
    const QDeadlineTimer deadline(patience);
    // Pauses grow 1, 2, 4, 8, then stay at 10 ms.
    for (auto pause = 1ms;; pause = std::min(pause * 2, 10ms)) {
        if (::flock(descriptor, LOCK_EX | LOCK_NB) == 0) {
            lastWaitRanOut = false;
            lastFinalWaitRanOut = false;
            return {};
        }
        if (errno == EINTR)
            continue;
        if (errno != EWOULDBLOCK)
            return std::unexpected(lockFailure(
                path, QStringLiteral("could not be locked (%1)").arg(qt_error_string(errno))));
        // Tested after an attempt, so even a patience of zero tries the lock once.
        if (deadline.hasExpired()) {
            if (ranOut)
                *ranOut = true;
            return std::unexpected(busyFailure(path, patience));
        }
        std::this_thread::sleep_for(
            std::min(pause, std::chrono::milliseconds(deadline.remainingTime())));
    }
}

} // namespace

// Each call opens the file anew, so a second take for the same folder finds the lock busy while
// the first object lives, even on the same thread.
std::expected<UserDefaultsLock, UserDefaultsError> UserDefaultsLock::take(const QString &path, Wait wait)
{
    if (auto folderReady = UserDefaultsFile::ensureFolder(path); !folderReady)
        return std::unexpected(folderReady.error());
    const auto descriptor = openLockFile(path);
    if (!descriptor)
        return std::unexpected(descriptor.error());
    // Owns the descriptor before the wait starts, so a failed wait closes it on return.
    UserDefaultsLock lock(*descriptor);
    if (auto locked = waitForLock(*descriptor, path, wait); !locked)
        return std::unexpected(locked.error());
    return lock;
}

// The -1 stops the moved-from object from closing the descriptor, which would release the lock
// under its new owner.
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
