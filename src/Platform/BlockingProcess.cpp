#include "Platform/BlockingProcess.h"

#include "Platform/MainThread.h"
#include "Platform/ProcessSpawn.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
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

using ProcessSpawn::Pipe;

// A program that exits before reading all its input must not end the editor on the next write.
void ignoreBrokenPipesOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { ::signal(SIGPIPE, SIG_IGN); });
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

// 128 + the signal's number, as a shell reports it.
int processExitStatus(const ProcessSpawn::Exit &exit)
{
    return exit.signalled ? 128 + exit.status : exit.status;
}

// One started child and the loop that waits for it.
class RunningBlockingProcess {
public:
    RunningBlockingProcess(pid_t pid, Pipe &input, Pipe &output, Pipe &errors,
                           const std::optional<QByteArray> &inputBytes, const std::stop_token &stop,
                           std::chrono::milliseconds grace)
        : m_pid(pid)
        , m_pidfd(ProcessSpawn::openPidfd(pid))
        , m_input(std::move(input.write))
        , m_output(std::move(output.read))
        , m_errors(std::move(errors.read))
        , m_inputBytes(inputBytes.value_or(QByteArray()))
        , m_stopEvent(stop.stop_possible() ? ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1)
        , m_stopWatch(stop, [fd = m_stopEvent.get()] { wake(fd); })
        , m_grace(grace)
    {
        for (ProcessDescriptor *fd : {&m_input, &m_output, &m_errors})
            if (fd->isOpen())
                ProcessSpawn::setNonBlocking(fd->get());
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
        waitUntil(ProcessClock::now() + m_grace, false);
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
        waitForOutputEnd(start + std::min(drain, m_grace));
        ::kill(-m_pid, SIGKILL);
        waitForOutputEnd(start + drain);
        reap();
    }

    // Reaps the ended child, leaving whatever it started running on.
    void reap()
    {
        const ProcessSpawn::Exit exit = ProcessSpawn::reap(m_pid);
        m_status = processExitStatus(exit);
        m_exitCode = exit.signalled ? -1 : exit.status;
        m_signal = exit.signalled ? exit.status : 0;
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
        m_ended = ProcessSpawn::hasEnded(m_pid);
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
    std::chrono::milliseconds m_grace;
};

} // namespace

std::optional<BlockingProcess::Finished> BlockingProcess::run(const Launch &launch)
{
    Q_ASSERT_X(!QCoreApplication::instance() || !MainThread::isCurrent(), "BlockingProcess::run",
               "a program run to its end would stall the main thread");
    ignoreBrokenPipesOnce();
    if (launch.stop.stop_requested())
        return std::nullopt;
    std::optional<Pipe> input = launch.input ? ProcessSpawn::makePipe() : Pipe{};
    std::optional<Pipe> output = ProcessSpawn::makePipe();
    std::optional<Pipe> errors = ProcessSpawn::makePipe();
    if (!input || !output || !errors)
        return Finished{};
    const ProcessSpawn::Spawn spawn{launch.program, launch.arguments, launch.workingDirectory, launch.environment,
                                    ProcessSpawn::Grouping::session};
    const std::optional<pid_t> pid =
        ProcessSpawn::start(spawn, launch.input ? input->read.get() : -1, output->write.get(), errors->write.get());
    input->read.reset();
    output->write.reset();
    errors->write.reset();
    if (!pid)
        return Finished{};

    RunningBlockingProcess child(*pid, *input, *output, *errors, launch.input, launch.stop, launch.grace);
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
    if (std::ranges::any_of(launch.arguments, [](const QString &argument) { return argument.contains(QChar(0)); })) {
        collected.failure = QStringLiteral("An argument holds a null character.");
        return collected;
    }
    std::optional<Pipe> input = launch.input ? ProcessSpawn::makePipe() : Pipe{};
    std::optional<Pipe> output = ProcessSpawn::makePipe();
    std::optional<Pipe> errors = ProcessSpawn::makePipe();
    if (!input || !output || !errors) {
        collected.failure = QString::fromLocal8Bit(std::strerror(errno));
        return collected;
    }
    const ProcessSpawn::Spawn spawn{launch.program, launch.arguments, launch.workingDirectory, launch.environment,
                                    ProcessSpawn::Grouping::session};
    const std::optional<pid_t> pid =
        ProcessSpawn::start(spawn, launch.input ? input->read.get() : -1, output->write.get(), errors->write.get());
    const int startError = errno;
    input->read.reset();
    output->write.reset();
    errors->write.reset();
    if (!pid) {
        collected.failure = QString::fromLocal8Bit(std::strerror(startError));
        return collected;
    }

    RunningBlockingProcess child(*pid, *input, *output, *errors, launch.input, launch.stop, launch.grace);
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
