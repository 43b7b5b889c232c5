/*
 * Runs the proxy as a child process and follows it from a thread of its own. start makes the pipe,
 * the child and its descriptor, and the constructor then launches watch, which feeds the child's
 * standard error into the shared ErrorTail, reaps the child and calls ended from that thread. The
 * object owns the process descriptor and the watcher the pipe's read end.
 */
#include "Core/Proxy/ProxyProcess.h"

#include "Core/Proxy/ProxyProbes.h"
#include "Platform/CStringArray.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

QString launchError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::expected<std::shared_ptr<ProxyProcess>, QString> ProxyProcess::start(const QString &executable,
                                                                          const QString &config, Ended ended)
{
    int pipe[2];
    // Close-on-exec keeps both ends out of other programs started meanwhile; the copy made as
    // descriptor 2 of the child does not inherit the flag.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return std::unexpected(launchError(errno));
    const QByteArray program = QFile::encodeName(executable);
    const QByteArray folder = QFile::encodeName(QFileInfo(config).absolutePath());
    const QByteArray configPath = QFile::encodeName(config);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The actions run in the order added: the pipe must become standard error before closing from
    // 3 upwards takes the original away.
    posix_spawn_file_actions_adddup2(&actions, pipe[1], 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    posix_spawn_file_actions_addchdir_np(&actions, folder.constData());
    sigset_t everySignal;
    sigset_t noSignal;
    sigfillset(&everySignal);
    sigemptyset(&noSignal);
    // Ignored signals and the signal mask outlive an exec. Resetting both lets SIGTERM reach the
    // child whatever this process ignores or blocks.
    posix_spawnattr_setsigdefault(&attributes, &everySignal);
    posix_spawnattr_setsigmask(&attributes, &noSignal);
    // A group of its own, so that a terminal's Ctrl+C or the desktop ending our group leaves
    // the proxy to the supervisor.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);

    const CStringArray arguments({program, QByteArrayLiteral("-config"), configPath});
    pid_t pid = -1;
    const int error = ::posix_spawn(&pid, program.constData(), &actions, &attributes, arguments.pointers.data(),
                                    environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(pipe[1]);
    // posix_spawn returns its error instead of setting errno. Our copy of the write end is closed
    // in either case, as the read end would never see the end of the stream while we held it.
    if (error != 0) {
        ::close(pipe[0]);
        return std::unexpected(launchError(error));
    }
    // Our own unreaped child keeps its number, so the descriptor opened now is surely its own.
    const int pidfd = ProxyProbes::openPidfd(pid);
    if (pidfd < 0) {
        // Saved first, because the cleanup calls can overwrite errno. The child is killed and
        // reaped, as nothing could watch it without a descriptor.
        const int openError = errno;
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        ::close(pipe[0]);
        return std::unexpected(launchError(openError));
    }
    return std::shared_ptr<ProxyProcess>(new ProxyProcess(pid, pidfd, pipe[0], std::move(ended)));
}

ProxyProcess::ProxyProcess(pid_t pid, int pidfd, int errorPipe, Ended ended)
    : m_pid(pid), m_pidfd(pidfd), m_tail(std::make_shared<ErrorTail>())
{
    // watch is static and gets its own share of the tail, so it never touches the object itself.
    m_watcher = std::thread(&ProxyProcess::watch, pidfd, errorPipe, m_tail, std::move(ended));
}

ProxyProcess::~ProxyProcess()
{
    // A wait of zero kills the child at once; otherwise the join below would last as long as the
    // child runs.
    if (isRunning())
        ProxyProbes::wait(m_pidfd, std::chrono::milliseconds(0));
    // The watcher uses the descriptor until it has reaped the child, so closing comes after the
    // join. As ended runs on that thread, it must not destroy this object: a thread cannot join
    // itself.
    m_watcher.join();
    ::close(m_pidfd);
}

bool ProxyProcess::isRunning() const
{
    pollfd ended{m_pidfd, POLLIN, 0};
    return ::poll(&ended, 1, 0) == 0;
}

void ProxyProcess::terminate() const
{
    ProxyProbes::sendSignal(m_pidfd, SIGTERM);
}

void ProxyProcess::wait(std::chrono::milliseconds upTo) const
{
    ProxyProbes::wait(m_pidfd, upTo);
}

void ProxyProcess::watch(int pidfd, int errorPipe, std::shared_ptr<ErrorTail> tail, Ended ended)
{
    char buffer[16384];
    bool reading = true;
    for (;;) {
        pollfd watched[2] = {{pidfd, POLLIN, 0}, {errorPipe, POLLIN, 0}};
        // Once the pipe has ended, just the first entry is watched; a closed pipe would otherwise
        // wake poll again and again.
        if (::poll(watched, reading ? 2 : 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        if (reading && (watched[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            const ssize_t got = ::read(errorPipe, buffer, sizeof buffer);
            if (got > 0)
                tail->append(buffer, got);
            else if (got == 0 || errno != EINTR)
                reading = false;
        }
        if (watched[0].revents & POLLIN)
            break;
    }
    // What the child wrote just before it ended is still in the pipe; a grandchild holding the
    // pipe open must not keep us here, so only what is there now is read.
    ::fcntl(errorPipe, F_SETFL, O_NONBLOCK);
    // Without blocking, read gives -1 on an empty pipe and so ends the loop.
    for (ssize_t got; reading && (got = ::read(errorPipe, buffer, sizeof buffer)) > 0;)
        tail->append(buffer, got);
    ::close(errorPipe);
    siginfo_t info{};
    // Reaps the child, which frees its number. si_status is the exit code or, when a signal ended
    // it, that signal's number, such as 9 for SIGKILL.
    while (::waitid(P_PIDFD, id_t(pidfd), &info, WEXITED) < 0 && errno == EINTR) {}
    ended(info.si_status);
}
