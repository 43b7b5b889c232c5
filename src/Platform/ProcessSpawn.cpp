/*
 * Starts outside programs with posix_spawn and follows them through wait calls and /proc. `start`
 * turns a Spawn into file actions, attributes and an argument list, and `spawnWithFreshSignals`
 * adds the signal settings, spawns and destroys both objects. `hasEnded` leaves an ended child in
 * place, so `reap` can still collect its status afterwards. The answers drawn from /proc are
 * snapshots: processes may start or end while they are read.
 */
#include "Platform/ProcessSpawn.h"

#include "Platform/CStringArray.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>

namespace {

// dup2 leaves close-on-exec off on the copy, so a pipe end from `makePipe` survives exec under its
// new number, 0, 1 or 2.
void addStandardStream(posix_spawn_file_actions_t &actions, int fd, int target)
{
    if (fd >= 0)
        posix_spawn_file_actions_adddup2(&actions, fd, target);
    else
        posix_spawn_file_actions_addopen(&actions, target, "/dev/null", target == 0 ? O_RDONLY : O_WRONLY, 0);
}

// The state and process group of one /proc/<pid>/stat, after the name (which may hold anything).
bool statIsLiveMemberOf(const QByteArray &stat, pid_t group)
{
    // The name may itself hold spaces or ")", so the last ")" ends it: "7 (a) b) S 1 7" leaves "S
    // 1 7", which is state S, parent 1, group 7.
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return false;
    const QList<QByteArray> fields = stat.sliced(nameEnd + 1).simplified().split(' ');
    // state ppid pgrp …
    return fields.size() >= 3 && fields.at(0) != "Z" && fields.at(0) != "X" && fields.at(2).toLongLong() == group;
}

// The parent of a live process, from its /proc/<pid>/stat; none when it is gone.
std::optional<pid_t> parentOf(pid_t pid)
{
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray stat = file.readAll();
    const qsizetype nameEnd = stat.lastIndexOf(')');
    if (nameEnd < 0)
        return std::nullopt;
    const QList<QByteArray> fields = stat.sliced(nameEnd + 1).simplified().split(' ');
    bool number = false;
    // A missing or unreadable field leaves `number` false and gives none, which keeps it apart
    // from a real parent of 0.
    const pid_t parent = fields.size() >= 2 ? pid_t(fields.at(1).toLongLong(&number)) : 0;
    return number ? std::optional(parent) : std::nullopt;
}

} // namespace

namespace ProcessSpawn {

std::optional<Pipe> makePipe()
{
    int ends[2];
    // The flag is set as the pipe is made, so a program that another thread starts at that moment
    // cannot inherit an end.
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    return Pipe{ProcessDescriptor(ends[0]), ProcessDescriptor(ends[1])};
}

void setNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

std::optional<pid_t> start(const Spawn &spawn, int input, int output, int errors)
{
    // Checked before the actions and attributes are initialised, so this return has nothing to
    // destroy.
    if (std::ranges::any_of(spawn.arguments, [](const QString &argument) { return argument.contains(QChar(0)); })) {
        errno = EINVAL;
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    addStandardStream(actions, input, 0);
    addStandardStream(actions, output, 1);
    addStandardStream(actions, errors, 2);
    // File actions run in the order they were added: closing from 3 up before the dup2 calls would
    // take away the descriptors they copy from.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const QByteArray folder = QFile::encodeName(spawn.workingDirectory);
    // Only the child changes folder; if it cannot enter it, the whole start fails with that error.
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());

    short flags = 0;
    if (spawn.grouping == Grouping::session) {
        flags |= POSIX_SPAWN_SETSID;
    } else {
        flags |= POSIX_SPAWN_SETPGROUP;
        // Group 0 means the child's own pid. With either grouping the returned pid is thus also
        // the group number that `groupHasLiveMembers` takes.
        posix_spawnattr_setpgroup(&attributes, 0);
    }
    QByteArrayList argv{QFile::encodeName(spawn.program)};
    for (const QString &argument : spawn.arguments)
        argv.append(argument.toUtf8());
    const std::expected<pid_t, int> pid =
        spawnWithFreshSignals(QFile::encodeName(spawn.program), argv, spawn.environment, actions, attributes, flags);
    if (!pid) {
        // posix_spawn returns its error instead of setting errno, so it is copied to where callers
        // of `start` look for it.
        errno = pid.error();
        return std::nullopt;
    }
    return *pid;
}

std::expected<pid_t, int> spawnWithFreshSignals(const QByteArray &program, const QByteArrayList &argv,
                                                const QByteArrayList &environment, posix_spawn_file_actions_t &actions,
                                                posix_spawnattr_t &attributes, short flags)
{
    sigset_t everySignal;
    sigfillset(&everySignal);
    sigset_t noSignal;
    sigemptyset(&noSignal);
    // SIG_IGN survives exec: without the defaults the child would inherit an ignored SIGPIPE.
    posix_spawnattr_setsigdefault(&attributes, &everySignal);
    posix_spawnattr_setsigmask(&attributes, &noSignal);
    // The default set and the mask count only when their flags are set, and this call replaces all
    // flags, so the caller's session or group flag is merged in.
    posix_spawnattr_setflags(&attributes, short(flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK));
    CStringArray arguments(argv);
    CStringArray variables(environment);
    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.constData(), &actions, &attributes, arguments.pointers.data(),
                                  variables.pointers.data());
    // Destroyed before the result is looked at, so success and failure both release them; the
    // caller must not use either again.
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return std::unexpected(error);
    return pid;
}

int openPidfd(pid_t pid)
{
    return int(::syscall(SYS_pidfd_open, pid, 0));
}

Exit exitOf(int waited)
{
    // On Linux a status of 256 is a normal exit with code 1, and 9 is an end by signal 9, giving
    // {9, true}. A status that is neither keeps the defaults, −1 and false.
    if (WIFEXITED(waited))
        return {WEXITSTATUS(waited), false};
    if (WIFSIGNALED(waited))
        return {WTERMSIG(waited), true};
    return {};
}

bool hasEnded(pid_t pid)
{
    // Zeroed because waitid with WNOHANG also returns 0 for a child still running; si_pid is then
    // 0 and does not match `pid`. WNOWAIT leaves the child to be reaped later.
    siginfo_t info{};
    const int looked = ::waitid(P_PID, id_t(pid), &info, WEXITED | WNOHANG | WNOWAIT);
    // ECHILD: SIGCHLD is ignored and the system reaped it already.
    return looked == 0 ? info.si_pid == pid : errno == ECHILD;
}

Exit reap(pid_t pid)
{
    int waited = 0;
    pid_t got = -1;
    // A signal handler can interrupt the wait, which is then repeated. Any other failure, such as
    // a child already reaped, gives the default Exit with status −1.
    do
        got = ::waitpid(pid, &waited, 0);
    while (got < 0 && errno == EINTR);
    return got == pid ? exitOf(waited) : Exit{};
}

bool groupHasLiveMembers(pid_t group)
{
    // Never a group of 1 or below: −1 would reach every process the user owns.
    if (group <= 1 || (::kill(-group, 0) != 0 && errno == ESRCH))
        return false;
    // Signal 0 finds zombies too, so a group that exists is searched for a member in a state other
    // than Z or X. Errors other than ESRCH, such as EPERM, lead here as well. A process that ends
    // before its stat is opened counts as gone.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    return std::ranges::any_of(entries, [group](const QString &entry) {
        bool number = false;
        entry.toLongLong(&number);
        if (!number)
            return false;
        QFile stat(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        return stat.open(QIODevice::ReadOnly) && statIsLiveMemberOf(stat.readAll(), group);
    });
}

bool descendsFrom(pid_t pid, pid_t ancestor)
{
    // Process 1 stands at the top of most chains and would match nearly everything, so it is
    // refused as an ancestor.
    if (pid <= 0 || ancestor <= 1)
        return false;
    // The chain ends at the first process, whose parent is 0; a bound keeps a race from looping.
    for (int depth = 0; pid > 0 && depth < 4096; ++depth) {
        if (pid == ancestor)
            return true;
        // With parents 30 → 20 → 10 and ancestor 10, the third pass answers true. A process that
        // vanishes during the walk breaks the chain and gives false.
        const std::optional<pid_t> parent = parentOf(pid);
        if (!parent)
            return false;
        pid = *parent;
    }
    return false;
}

} // namespace ProcessSpawn
