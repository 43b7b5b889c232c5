/*
 * Starts a program with pipes on its standard streams, hands its output to handlers as it arrives
 * and reports its end once its process group has been dealt with. A detached thread shares
 * ownership of `Running` with the `ChildProcess` and runs its loop, so the child is still ended
 * and reaped after the `ChildProcess` is gone. `terminate` only sets a flag and wakes that loop;
 * the signals to the group are sent from the loop's thread, before the child is reaped. Handlers
 * are called on that thread too, with the mutex held.
 */
#include "Platform/ChildProcess.h"

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using ChildClock = std::chrono::steady_clock;

// Without a pidfd (a kernel before 5.3) the child's end is looked for this often; also how
// often an ended child's group is looked at while it has yet to go.
constexpr int childLookMs = 10;
constexpr qsizetype childReadChunk = 64 * 1024;
// Reads of the pipes after the child's end: what it wrote is there at once, and a grandchild
// that goes on writing must not keep the end from being reported.
constexpr int childFinalReads = 64;

enum class PipeRead { data, empty, closed };

// Makes one successful read of at most 65,536 bytes and replaces what `into` held. The pipe's end
// and errors other than EAGAIN close it: left open, a pipe at its end would make each poll return
// at once.
PipeRead readPipe(ProcessDescriptor &pipe, QByteArray &into)
{
    into.resize(childReadChunk);
    ssize_t got = -1;
    do
        got = ::read(pipe.get(), into.data(), size_t(childReadChunk));
    while (got < 0 && errno == EINTR);
    into.resize(std::max<ssize_t>(got, 0));
    if (got > 0)
        return PipeRead::data;
    if (got < 0 && errno == EAGAIN)
        return PipeRead::empty;
    pipe.reset();
    return PipeRead::closed;
}

// Writes to a reader that has gone give EPIPE here, not a signal that would end the editor:
// a pipe cannot be told not to raise it, so the thread blocks it and takes a raised one back.
class BrokenPipeGuard {
public:
    BrokenPipeGuard()
    {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~BrokenPipeGuard()
    {
        // A raised signal is still pending and must be taken before the old mask returns, or it
        // would be delivered then. With a zero timeout the wait returns at once when none is left.
        if (m_broken) {
            const timespec now{0, 0};
            while (sigtimedwait(&m_pipe, nullptr, &now) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    void broke() { m_broken = true; }

private:
    sigset_t m_pipe;
    sigset_t m_previous;
    bool m_broken = false;
};

} // namespace

class ChildProcess::Running {
public:
    Running(pid_t pid, ProcessSpawn::Pipe &output, ProcessSpawn::Pipe &errors, Handlers handlers)
        : m_pid(pid)
        , m_pidfd(ProcessSpawn::openPidfd(pid))
        , m_output(std::move(output.read))
        , m_errors(std::move(errors.read))
        , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        , m_handlers(std::move(handlers))
    {
        // The final reads in `run` go on until a pipe is empty; a blocking pipe that a grandchild
        // still holds open would stall them.
        ProcessSpawn::setNonBlocking(m_output.get());
        ProcessSpawn::setNonBlocking(m_errors.get());
    }

    pid_t pid() const { return m_pid; }

    void run()
    {
        while (!m_ended) {
            heedTerminate();
            std::array<pollfd, 4> watched{pollfd{m_output.get(), POLLIN, 0}, pollfd{m_errors.get(), POLLIN, 0},
                                          pollfd{m_pidfd.get(), POLLIN, 0}, pollfd{m_wake.get(), POLLIN, 0}};
            // When poll fails for good the child may still be running; `endGroup` below then ends
            // it, so that the reap does not wait for it indefinitely.
            if (::poll(watched.data(), nfds_t(watched.size()), pollTimeout()) < 0 && errno != EINTR)
                break;
            if (watched[3].revents != 0) {
                // Reading sets the eventfd's counter back to zero; otherwise it would stay
                // readable and the loop would spin.
                std::uint64_t count = 0;
                static_cast<void>(::read(m_wake.get(), &count, sizeof count));
            }
            if (watched[0].revents != 0)
                readOnce(m_output, &Handlers::output);
            if (watched[1].revents != 0)
                readOnce(m_errors, &Handlers::errors);
            if (!m_pidfd.isOpen() || watched[2].revents != 0)
                lookForEnd();
        }
        // At most 64 reads of 64 KiB, 4 MiB in all, are taken from each pipe here.
        for (int turn = 0; turn < childFinalReads && (readOnce(m_output, &Handlers::output) == PipeRead::data); ++turn) {
        }
        for (int turn = 0; turn < childFinalReads && (readOnce(m_errors, &Handlers::errors) == PipeRead::data); ++turn) {
        }
        endGroup();
        const ProcessSpawn::Exit exit = ProcessSpawn::reap(m_pid);
        // `ended` follows the last output and the reap. Clearing the handlers frees what they
        // captured even if the `ChildProcess` lives on.
        std::scoped_lock lock(m_handlersMutex);
        if (m_handlers.ended)
            m_handlers.ended(exit);
        m_handlers = {};
    }

    // The flag is set before the wake, so the woken loop finds it. A call that falls between
    // `heedTerminate` and the poll is not lost, as the eventfd stays readable until it is read.
    void terminate()
    {
        m_terminateAsked = true;
        const std::uint64_t one = 1;
        static_cast<void>(::write(m_wake.get(), &one, sizeof one));
    }

    // Waits for a handler in progress; after it no handler is called. `gone` is declared before
    // the lock, so the handlers are destroyed once the mutex is free. A handler must not get here
    // itself, as it already holds the mutex.
    void letGo()
    {
        Handlers gone;
        std::scoped_lock lock(m_handlersMutex);
        std::swap(gone, m_handlers);
    }

private:
    // Takes one chunk, so a busy pipe cannot keep the loop from the kill deadline; poll reports
    // whatever remains. The pipe is read even when no handler is left, or a full pipe would block
    // the child.
    PipeRead readOnce(ProcessDescriptor &pipe, std::function<void(QByteArray)> Handlers::*handler)
    {
        if (!pipe.isOpen())
            return PipeRead::closed;
        QByteArray bytes;
        const PipeRead read = readPipe(pipe, bytes);
        if (read == PipeRead::data) {
            std::scoped_lock lock(m_handlersMutex);
            if (m_handlers.*handler)
                (m_handlers.*handler)(std::move(bytes));
        }
        return read;
    }

    // Runs before each poll. The first pass after a request sends SIGTERM and sets the deadline; a
    // pass at or after the deadline sends SIGKILL, once.
    void heedTerminate()
    {
        if (m_terminateAsked && !m_killAt) {
            signalGroup(SIGTERM);
            m_killAt = ChildClock::now() + grace;
        }
        if (m_killAt && !m_killed && ChildClock::now() >= *m_killAt) {
            signalGroup(SIGKILL);
            m_killed = true;
        }
    }

    int pollTimeout() const
    {
        if (!m_pidfd.isOpen())
            return childLookMs;
        if (!m_killAt || m_killed)
            return -1;
        // Rounded up, so 0.4 ms left waits 1 ms instead of spinning on zero; a deadline already
        // passed gives 0, since a negative timeout would wait without end.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_killAt - ChildClock::now());
        return int(std::max<long long>(left.count(), 0));
    }

    void lookForEnd()
    {
        m_ended = ProcessSpawn::hasEnded(m_pid);
    }

    // The child is unreaped while this runs, so its number, and with it its group's, cannot
    // have been given to another process.
    void endGroup()
    {
        if (!ProcessSpawn::groupHasLiveMembers(m_pid))
            return;
        // A grace begun by `heedTerminate` is not begun again: if the child ended one second into
        // it, its group has only the rest.
        if (!m_killAt) {
            signalGroup(SIGTERM);
            m_killAt = ChildClock::now() + grace;
        }
        if (awaitGroupEnd(*m_killAt))
            return;
        signalGroup(SIGKILL);
        // A killed process takes a moment to go; one stuck in the kernel may take longer, and is
        // not waited for beyond another grace.
        awaitGroupEnd(ChildClock::now() + grace);
    }

    bool awaitGroupEnd(ChildClock::time_point deadline) const
    {
        while (ProcessSpawn::groupHasLiveMembers(m_pid)) {
            if (ChildClock::now() >= deadline)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(childLookMs));
        }
        return true;
    }

    void signalGroup(int signal) const
    {
        // Never a group of 1 or below: −1 would reach every process the user owns.
        if (m_pid > 1)
            ::kill(-m_pid, signal);
    }

    const pid_t m_pid;
    ProcessDescriptor m_pidfd;
    ProcessDescriptor m_output;
    ProcessDescriptor m_errors;
    ProcessDescriptor m_wake;
    std::mutex m_handlersMutex;
    Handlers m_handlers;
    std::atomic<bool> m_terminateAsked = false;
    // This and the two flags below are used by the loop's thread alone and need no lock.
    std::optional<ChildClock::time_point> m_killAt;
    bool m_killed = false;
    bool m_ended = false;
};

std::unique_ptr<ChildProcess> ChildProcess::start(const Launch &launch, Handlers handlers, QString *error)
{
    std::optional<ProcessSpawn::Pipe> input = ProcessSpawn::makePipe();
    std::optional<ProcessSpawn::Pipe> output = ProcessSpawn::makePipe();
    std::optional<ProcessSpawn::Pipe> errors = ProcessSpawn::makePipe();
    const int pipeError = errno;
    if (!input || !output || !errors) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(pipeError));
        return nullptr;
    }
    const ProcessSpawn::Spawn spawn{launch.program, launch.arguments, launch.workingDirectory, launch.environment,
                                    ProcessSpawn::Grouping::group};
    // Cleared so that a failure that sets no errno is told from a stale one; it is then reported
    // as ENOENT.
    errno = 0;
    const std::optional<pid_t> pid = ProcessSpawn::start(spawn, input->read.get(), output->write.get(), errors->write.get());
    const int spawnError = errno;
    // The child has its own copies of these ends. While the editor held the writing ends, the
    // output pipes would never reach their end; while it held the reading end, writing to a child
    // that has gone would not fail.
    input->read.reset();
    output->write.reset();
    errors->write.reset();
    if (!pid) {
        if (error)
            *error = QStringLiteral("%1 could not be started: %2")
                         .arg(launch.program, QString::fromLocal8Bit(std::strerror(spawnError ? spawnError : ENOENT)));
        return nullptr;
    }
    auto running = std::make_shared<Running>(*pid, *output, *errors, std::move(handlers));
    std::thread([running] { running->run(); }).detach();
    return std::unique_ptr<ChildProcess>(new ChildProcess(running, std::make_shared<Input>(std::move(input->write))));
}

ChildProcess::ChildProcess(std::shared_ptr<Running> running, std::shared_ptr<Input> input)
    : m_running(std::move(running))
    , m_input(std::move(input))
{
}

// Does not wait for the child: the thread goes on through the grace and the reap, without
// handlers.
ChildProcess::~ChildProcess()
{
    m_running->terminate();
    m_running->letGo();
}

pid_t ChildProcess::pid() const
{
    return m_running->pid();
}

// True once all bytes are in the pipe. A short write is carried on: if 65,536 of 100,000 bytes are
// taken, the next call offers the other 34,464. On false, part may already have been written.
bool ChildProcess::Input::write(QByteArrayView bytes)
{
    BrokenPipeGuard guard;
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t put = ::write(m_fd.get(), bytes.data() + written, size_t(bytes.size() - written));
        if (put > 0) {
            written += put;
            continue;
        }
        if (put < 0 && errno == EINTR)
            continue;
        if (put < 0 && errno == EPIPE)
            guard.broke();
        return false;
    }
    return true;
}

void ChildProcess::terminate()
{
    m_running->terminate();
}
