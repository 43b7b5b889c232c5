#include "Platform/BlockingProcess.h"

#include "Platform/CStringArray.h"
#include "Platform/MainThread.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <expected>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

extern char **environ;

namespace {

using ProcessClock = std::chrono::steady_clock;

// Without a pidfd (a kernel before 5.3) the child's end is looked for this often.
constexpr int processChildLookMs = 10;
constexpr qsizetype processReadChunk = 64 * 1024;
// Reads of one pipe before the loop looks at the clock again: a program that writes without
// pause must not keep the run past its limit.
constexpr int processChunksPerTurn = 16;

// A descriptor closed when it goes out of scope, or earlier by close().
class ProcessDescriptor {
public:
    ProcessDescriptor() = default;
    explicit ProcessDescriptor(int fd) : m_fd(fd) {}
    ProcessDescriptor(const ProcessDescriptor &) = delete;
    ProcessDescriptor &operator=(const ProcessDescriptor &) = delete;
    ProcessDescriptor(ProcessDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    ProcessDescriptor &operator=(ProcessDescriptor &&other) noexcept
    {
        reset(std::exchange(other.m_fd, -1));
        return *this;
    }
    ~ProcessDescriptor() { reset(); }

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }
    void reset(int fd = -1)
    {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = fd;
    }

private:
    int m_fd = -1;
};

struct ProcessPipe {
    ProcessDescriptor read;
    ProcessDescriptor write;
};

std::optional<ProcessPipe> makeProcessPipe()
{
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    return ProcessPipe{ProcessDescriptor(ends[0]), ProcessDescriptor(ends[1])};
}

void setProcessPipeNonBlocking(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
}

// A program that exits before reading all its input must not end the editor on the next write.
void ignoreBrokenPipesOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
}

// The child's descriptors 0–2 from the pipes (or /dev/null), nothing else of the editor's, in a
// session of its own with every signal as a fresh program has it.
std::expected<pid_t, int> spawnProcess(const BlockingProcess::Launch &launch, const ProcessPipe *input,
                                  const ProcessPipe &output, const ProcessPipe &errors)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (input)
        posix_spawn_file_actions_adddup2(&actions, input->read.get(), 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, output.write.get(), 1);
    posix_spawn_file_actions_adddup2(&actions, errors.write.get(), 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    const QByteArray folder = QFile::encodeName(launch.workingDirectory);
    if (!folder.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.constData());

    sigset_t everySignal;
    sigfillset(&everySignal);
    sigset_t noSignal;
    sigemptyset(&noSignal);
    // SIG_IGN survives exec: without the defaults the child would inherit the ignored SIGPIPE.
    posix_spawnattr_setsigdefault(&attributes, &everySignal);
    posix_spawnattr_setsigmask(&attributes, &noSignal);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    QByteArrayList argv{QFile::encodeName(launch.program)};
    for (const QString &argument : launch.arguments)
        argv.append(argument.toUtf8());
    CStringArray arguments(argv);
    CStringArray environment(launch.environment);
    const QByteArray program = QFile::encodeName(launch.program);

    pid_t pid = -1;
    const int error = posix_spawn(&pid, program.constData(), &actions, &attributes, arguments.pointers.data(),
                                  environment.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (error != 0)
        return std::unexpected(error);
    return pid;
}

// Appends what the pipe holds now; closes it at its end or on an error.
void drainProcessPipe(ProcessDescriptor &pipe, QByteArray &into)
{
    for (int turn = 0; pipe.isOpen() && turn < processChunksPerTurn; ++turn) {
        const qsizetype used = into.size();
        if (into.capacity() - used < processReadChunk)
            into.reserve(std::max(into.capacity() * 2, used + processReadChunk));
        into.resize(used + processReadChunk);
        const ssize_t got = ::read(pipe.get(), into.data() + used, processReadChunk);
        into.resize(used + std::max<ssize_t>(got, 0));
        // A short read emptied the pipe: asking again would only say so.
        if (got == processReadChunk)
            continue;
        if (got > 0)
            return;
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0 || errno != EAGAIN)
            pipe.reset();
        return;
    }
}

// Writes what the pipe takes now; closes it when all is written or the reader has gone.
void feedProcessPipe(ProcessDescriptor &pipe, const QByteArray &input, qsizetype &written)
{
    while (pipe.isOpen() && written < input.size()) {
        const ssize_t put = ::write(pipe.get(), input.constData() + written, size_t(input.size() - written));
        if (put > 0) {
            written += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == EAGAIN)
            return;
        pipe.reset();
    }
    pipe.reset();
}

int processExitStatus(int waited)
{
    if (WIFEXITED(waited))
        return WEXITSTATUS(waited);
    if (WIFSIGNALED(waited))
        return 128 + WTERMSIG(waited);
    return -1;
}

// One started child and the loop that waits for it.
class RunningBlockingProcess {
public:
    RunningBlockingProcess(pid_t pid, ProcessPipe &input, ProcessPipe &output, ProcessPipe &errors,
                           const std::optional<QByteArray> &inputBytes, const std::stop_token &stop)
        : m_pid(pid)
        , m_pidfd(int(::syscall(SYS_pidfd_open, pid, 0)))
        , m_input(std::move(input.write))
        , m_output(std::move(output.read))
        , m_errors(std::move(errors.read))
        , m_inputBytes(inputBytes.value_or(QByteArray()))
        , m_stopEvent(stop.stop_possible() ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1)
        , m_stopWatch(stop, [fd = m_stopEvent.get()] { wake(fd); })
    {
        for (ProcessDescriptor *fd : {&m_input, &m_output, &m_errors})
            if (fd->isOpen())
                setProcessPipeNonBlocking(fd->get());
        if (m_inputBytes.isEmpty())
            m_input.reset();
    }

    void setOutputCap(qsizetype cap) { m_cap = cap; }
    bool truncated() const { return m_truncated; }
    int signal() const { return m_signal; }
    int exitCode() const { return m_exitCode; }

    ~RunningBlockingProcess()
    {
        if (m_pid > 0)
            endGroup();
    }

    // Until the child ends (true) or the deadline passes or a stop is asked for (false).
    bool waitUntil(ProcessClock::time_point deadline, bool heedStop)
    {
        while (!m_ended) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ProcessClock::now());
            if (left.count() <= 0)
                return false;
            std::array<pollfd, 5> watched{};
            int count = 0;
            const auto watch = [&](int fd, short events) { watched[count++] = pollfd{fd, events, 0}; };
            watch(m_output.get(), POLLIN);
            watch(m_errors.get(), POLLIN);
            watch(m_input.get(), POLLOUT);
            watch(m_pidfd.get(), POLLIN);
            watch(heedStop ? m_stopEvent.get() : -1, POLLIN);
            const int slice = m_pidfd.isOpen() ? int(std::min<long long>(left.count(), INT_MAX)) : processChildLookMs;
            if (::poll(watched.data(), nfds_t(count), std::min<int>(slice, int(left.count()))) < 0 && errno != EINTR)
                return false;
            if (watched[4].revents != 0)
                return false;
            drain();
            if (watched[2].revents != 0)
                feedProcessPipe(m_input, m_inputBytes, m_written);
            if (!m_pidfd.isOpen() || watched[3].revents != 0)
                lookForEnd();
        }
        return true;
    }

    BlockingProcess::Finished finish()
    {
        // The child has written all it will: what its pipes hold now is the whole of its output,
        // whoever else still holds them open.
        drain();
        return {m_status, std::move(m_outBytes), std::move(m_errBytes)};
    }

    // SIGTERM to the group, the grace for the child, then SIGKILL to whatever of it is left. The
    // child is reaped only after the last signal, so its group's number cannot have been reused.
    void endGroup()
    {
        ::kill(-m_pid, SIGTERM);
        waitUntil(ProcessClock::now() + BlockingProcess::graceAfterTerminate, false);
        ::kill(-m_pid, SIGKILL);
        reap();
    }

    // After the child ended by itself: what it started in its group is asked to end too, and
    // killed once it has let go of the output or the grace has passed, so nothing it left
    // behind keeps running out of sight. The child is reaped last, which keeps its group's
    // number from being reused while the group is signalled.
    void endLeftovers(std::chrono::milliseconds drain)
    {
        ::kill(-m_pid, SIGTERM);
        const auto start = ProcessClock::now();
        waitForOutputEnd(start + std::min(drain, BlockingProcess::graceAfterTerminate));
        ::kill(-m_pid, SIGKILL);
        waitForOutputEnd(start + drain);
        reap();
    }

    // Reaps the ended child, leaving whatever it started running on.
    void reap()
    {
        int waited = 0;
        pid_t got = -1;
        do
            got = ::waitpid(m_pid, &waited, 0);
        while (got < 0 && errno == EINTR);
        if (got == m_pid) {
            m_status = processExitStatus(waited);
            m_exitCode = WIFEXITED(waited) ? WEXITSTATUS(waited) : -1;
            m_signal = WIFSIGNALED(waited) ? WTERMSIG(waited) : 0;
        }
        m_pid = -1;
    }

private:
    void drain()
    {
        drainCapped(m_output, m_outBytes, m_errBytes);
        drainCapped(m_errors, m_errBytes, m_outBytes);
    }

    // The cap holds both streams together in the order they were read; reaching it asks the
    // group to end and lets go of the pipes, so a program that goes on writing meets a closed
    // pipe instead of filling memory.
    void drainCapped(ProcessDescriptor &pipe, QByteArray &into, const QByteArray &other)
    {
        drainProcessPipe(pipe, into);
        if (m_cap <= 0 || into.size() + other.size() <= m_cap)
            return;
        into.resize(m_cap - other.size());
        m_truncated = true;
        m_output.reset();
        m_errors.reset();
        if (m_pid > 0)
            ::kill(-m_pid, SIGTERM);
    }

    void waitForOutputEnd(ProcessClock::time_point deadline)
    {
        while (m_output.isOpen() || m_errors.isOpen()) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - ProcessClock::now());
            if (left.count() <= 0)
                return;
            std::array<pollfd, 2> watched{pollfd{m_output.get(), POLLIN, 0}, pollfd{m_errors.get(), POLLIN, 0}};
            if (::poll(watched.data(), nfds_t(watched.size()), int(std::min<long long>(left.count(), INT_MAX))) < 0
                && errno != EINTR)
                return;
            drain();
        }
    }

    static void wake(int eventFd)
    {
        const std::uint64_t one = 1;
        if (eventFd >= 0 && ::write(eventFd, &one, sizeof one) < 0)
            return;
    }

    void lookForEnd()
    {
        siginfo_t info{};
        const int looked = ::waitid(P_PID, id_t(m_pid), &info, WEXITED | WNOHANG | WNOWAIT);
        // ECHILD: SIGCHLD is ignored and the system reaped it already.
        m_ended = looked == 0 ? info.si_pid == m_pid : errno == ECHILD;
    }

    pid_t m_pid;
    ProcessDescriptor m_pidfd;
    ProcessDescriptor m_input;
    ProcessDescriptor m_output;
    ProcessDescriptor m_errors;
    QByteArray m_inputBytes;
    qsizetype m_written = 0;
    ProcessDescriptor m_stopEvent;
    std::stop_callback<std::function<void()>> m_stopWatch;
    QByteArray m_outBytes;
    QByteArray m_errBytes;
    bool m_ended = false;
    int m_status = -1;
    int m_exitCode = -1;
    int m_signal = 0;
    qsizetype m_cap = 0;
    bool m_truncated = false;
};

bool holdsNul(const QStringList &arguments)
{
    return std::ranges::any_of(arguments, [](const QString &argument) { return argument.contains(QChar(0)); });
}

} // namespace

std::optional<BlockingProcess::Finished> BlockingProcess::run(const Launch &launch)
{
    Q_ASSERT_X(!QCoreApplication::instance() || !MainThread::isCurrent(), "BlockingProcess::run",
               "a program run to its end would stall the main thread");
    ignoreBrokenPipesOnce();
    if (launch.stop.stop_requested())
        return std::nullopt;
    // exec would cut such an argument short at its NUL: the program would be asked something else.
    if (holdsNul(launch.arguments))
        return Finished{};
    std::optional<ProcessPipe> input = launch.input ? makeProcessPipe() : ProcessPipe{};
    std::optional<ProcessPipe> output = makeProcessPipe();
    std::optional<ProcessPipe> errors = makeProcessPipe();
    if (!input || !output || !errors)
        return Finished{};
    const std::expected<pid_t, int> pid = spawnProcess(launch, launch.input ? &*input : nullptr, *output, *errors);
    input->read.reset();
    output->write.reset();
    errors->write.reset();
    if (!pid)
        return Finished{};

    RunningBlockingProcess child(*pid, *input, *output, *errors, launch.input, launch.stop);
    if (!child.waitUntil(ProcessClock::now() + launch.limit, true))
        return std::nullopt;
    child.reap();
    return child.finish();
}

BlockingProcess::Collected BlockingProcess::collect(const Launch &launch, qsizetype outputCap)
{
    Q_ASSERT_X(!QCoreApplication::instance() || !MainThread::isCurrent(), "BlockingProcess::collect",
               "a program run to its end would stall the main thread");
    ignoreBrokenPipesOnce();
    Collected collected;
    if (launch.stop.stop_requested()) {
        collected.stopped = true;
        return collected;
    }
    if (holdsNul(launch.arguments)) {
        collected.failure = QStringLiteral("An argument holds a null character.");
        return collected;
    }
    std::optional<ProcessPipe> input = launch.input ? makeProcessPipe() : ProcessPipe{};
    std::optional<ProcessPipe> output = makeProcessPipe();
    std::optional<ProcessPipe> errors = makeProcessPipe();
    if (!input || !output || !errors) {
        collected.failure = QString::fromLocal8Bit(std::strerror(errno));
        return collected;
    }
    const std::expected<pid_t, int> pid = spawnProcess(launch, launch.input ? &*input : nullptr, *output, *errors);
    input->read.reset();
    output->write.reset();
    errors->write.reset();
    if (!pid) {
        collected.failure = QString::fromLocal8Bit(std::strerror(pid.error()));
        return collected;
    }

    RunningBlockingProcess child(*pid, *input, *output, *errors, launch.input, launch.stop);
    child.setOutputCap(outputCap);
    if (child.waitUntil(ProcessClock::now() + launch.limit, true)) {
        child.endLeftovers(drainAfterEnd);
        collected.exitCode = child.exitCode();
        collected.signal = child.signal();
    } else {
        child.endGroup();
        collected.stopped = true;
    }
    collected.started = true;
    collected.truncated = child.truncated();
    Finished finished = child.finish();
    collected.output = std::move(finished.output);
    collected.errors = std::move(finished.errors);
    return collected;
}

QByteArrayList BlockingProcess::currentEnvironment()
{
    QByteArrayList entries;
    for (char **entry = environ; entry && *entry; ++entry)
        entries.append(QByteArray(*entry));
    return entries;
}
