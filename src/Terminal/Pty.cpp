#include "Terminal/Pty.h"

#include "Terminal/PtyReader.h"
#include "Terminal/PtyReaper.h"

#include "Platform/ProcessSpawn.h"

#include <QCoreApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <QThreadPool>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace {

TerminalEmulatorError ptyError(const QString &what, int error)
{
    return {QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(error)))};
}

void setPtyWindowSize(int fd, int rows, int columns, int pixelWidth, int pixelHeight)
{
    winsize size{};
    size.ws_row = static_cast<unsigned short>(std::clamp(rows, 1, 0xffff));
    size.ws_col = static_cast<unsigned short>(std::clamp(columns, 1, 0xffff));
    size.ws_xpixel = static_cast<unsigned short>(std::clamp(pixelWidth, 0, 0xffff));
    size.ws_ypixel = static_cast<unsigned short>(std::clamp(pixelHeight, 0, 0xffff));
    ::ioctl(fd, TIOCSWINSZ, &size);
}

// The terminal side's line discipline as a UTF-8 terminal wants it: erasing a character erases
// all of its bytes, and Backspace (which sends DEL) erases.
void preparePtyLineDiscipline(const QByteArray &terminalName)
{
    const int fd = ::open(terminalName.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return;
    termios modes{};
    if (::tcgetattr(fd, &modes) == 0) {
        modes.c_iflag |= IUTF8;
        modes.c_cc[VERASE] = 0x7f;
        ::tcsetattr(fd, TCSANOW, &modes);
    }
    ::close(fd);
}

std::expected<pid_t, int> spawnOnPty(const QByteArray &terminalName, const TerminalEmulatorLaunch &launch)
{
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);

    // A new session whose first terminal opened becomes its controlling terminal: opening the
    // pty's terminal side on fd 0 (without O_NOCTTY) does that.
    posix_spawn_file_actions_addopen(&actions, 0, terminalName.constData(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    // Nothing of the editor's (sockets, files) leaks into the shell, even without O_CLOEXEC.
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    if (!launch.workingDirectory.isEmpty())
        posix_spawn_file_actions_addchdir_np(&actions, launch.workingDirectory.constData());

    QByteArrayList argv{(launch.argv0.isEmpty() ? launch.executable : launch.argv0).toLocal8Bit()};
    for (const QString &argument : launch.arguments)
        argv.append(argument.toLocal8Bit());
    return ProcessSpawn::spawnWithFreshSignals(QFile::encodeName(launch.executable), argv, launch.environment, actions,
                                               attributes, POSIX_SPAWN_SETSID);
}

// Starting a shell takes a few milliseconds of waiting for its exec; a pool of its own keeps
// the starts from queueing behind long work in the global one.
QThreadPool &ptySpawnPool()
{
    static QThreadPool *pool = [] {
        auto *made = new QThreadPool;
        made->setMaxThreadCount(4);
        return made;
    }();
    return *pool;
}

bool isExecutableByUs(const QString &path)
{
    return ::access(QFile::encodeName(path).constData(), X_OK) == 0;
}

} // namespace

// One start in flight. Only the main thread reads or writes it: the worker copies nothing out
// of it and hands its result back by a queued call on the application.
struct PtySpawn {
    // None once the pty gave the start up (terminated, restarted or deleted).
    Pty *owner = nullptr;
    // The master of a start given up, kept open until the child is known: its terminal number
    // is then not handed to another pty whose child this one could take the terminal of.
    int heldMaster = -1;

    static void arrived(const std::shared_ptr<PtySpawn> &spawn, const std::expected<pid_t, int> &pid)
    {
        if (Pty *pty = spawn->owner; pty && pty->m_spawn == spawn) {
            pty->m_spawn.reset();
            if (pid)
                pty->spawned(*pid);
            else
                pty->spawnFailed();
            return;
        }
        if (pid)
            PtyReaper::endAndReap(*pid, int(::syscall(SYS_pidfd_open, *pid, 0)));
        if (spawn->heldMaster >= 0)
            ::close(spawn->heldMaster);
    }
};

Pty::Pty(QObject *parent) : QObject(parent) {}

Pty::~Pty()
{
    terminate();
}

std::expected<void, TerminalEmulatorError> Pty::start(const TerminalEmulatorLaunch &launch, int rows, int columns)
{
    terminate();
    // Known at once, and worth saying at once: the child's own start fails later, unexplained.
    if (!isExecutableByUs(launch.executable)) {
        const int error = errno;
        return std::unexpected(ptyError(tr("Could not start %1").arg(launch.executable), error));
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0)
        return std::unexpected(ptyError(tr("Could not open a pseudo-terminal"), errno));
    char name[128] = {};
    if (::grantpt(master) != 0 || ::unlockpt(master) != 0 || ::ptsname_r(master, name, sizeof name) != 0) {
        const int error = errno;
        ::close(master);
        return std::unexpected(ptyError(tr("Could not open a pseudo-terminal"), error));
    }
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    setPtyWindowSize(master, rows, columns, 0, 0);
    preparePtyLineDiscipline(name);
    m_master = master;
    m_terminalName = QString::fromLocal8Bit(name);

    auto spawn = std::make_shared<PtySpawn>();
    spawn->owner = this;
    m_spawn = spawn;
    if (!QCoreApplication::instance()) {
        // No event loop to hand the result back through.
        PtySpawn::arrived(spawn, spawnOnPty(QByteArray(name), launch));
        return {};
    }
    ptySpawnPool().start([spawn, launch, terminalName = QByteArray(name)] {
        const std::expected<pid_t, int> pid = spawnOnPty(terminalName, launch);
        // Posted to the application, which outlives every pty: a child whose pty went away is
        // still ended and reaped.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [spawn, pid] { PtySpawn::arrived(spawn, pid); }, Qt::QueuedConnection);
    });
    return {};
}

void Pty::spawned(pid_t pid)
{
    m_pid = pid;
    m_pidfd = int(::syscall(SYS_pidfd_open, m_pid, 0));
    // Only now: before the child opens the terminal side, the master reads as hung up.
    watchMaster();
    if (m_pidfd >= 0) {
        m_exitNotifier = new QSocketNotifier(m_pidfd, QSocketNotifier::Read, this);
        connect(m_exitNotifier, &QSocketNotifier::activated, this, &Pty::childEnded);
    }
}

void Pty::spawnFailed()
{
    // The terminal side was never opened: reading the master ends at once, as after any end.
    watchMaster();
    emit childExited(std::nullopt);
}

void Pty::watchMaster()
{
    m_readNotifier = new QSocketNotifier(m_master, QSocketNotifier::Read, this);
    connect(m_readNotifier, &QSocketNotifier::activated, this, &Pty::readable);
    m_writeNotifier = new QSocketNotifier(m_master, QSocketNotifier::Write, this);
    m_writeNotifier->setEnabled(!m_queue.empty());
    connect(m_writeNotifier, &QSocketNotifier::activated, this, &Pty::drainQueue);
}

void Pty::abandonSpawn()
{
    if (!m_spawn)
        return;
    m_spawn->owner = nullptr;
    m_spawn->heldMaster = std::exchange(m_master, -1);
    m_spawn.reset();
}

void Pty::terminate()
{
    abandonSpawn();
    if (m_exitNotifier) {
        m_exitNotifier->setEnabled(false);
        delete m_exitNotifier;
        m_exitNotifier = nullptr;
    }
    if (m_pid > 0) {
        PtyReaper::endAndReap(m_pid, m_pidfd);
        m_pidfd = -1;
    } else if (m_pidfd >= 0) {
        ::close(m_pidfd);
        m_pidfd = -1;
    }
    m_pid = -1;
    closeMaster();
}

void Pty::closeMaster()
{
    // Its thread reads the master: gone before the master is closed.
    m_reader.reset();
    for (QSocketNotifier **notifier : {&m_readNotifier, &m_writeNotifier}) {
        if (*notifier) {
            (*notifier)->setEnabled(false);
            delete *notifier;
            *notifier = nullptr;
        }
    }
    if (m_master >= 0)
        ::close(m_master);
    m_master = -1;
    m_queue.clear();
    m_queueOffset = 0;
    m_queued = 0;
}

void Pty::childEnded()
{
    int status = 0;
    const pid_t reaped = ::waitpid(m_pid, &status, WNOHANG);
    if (reaped == 0)
        return;
    std::optional<int> exitCode;
    if (reaped == m_pid && WIFEXITED(status))
        exitCode = WEXITSTATUS(status);
    m_exitNotifier->setEnabled(false);
    m_exitNotifier->deleteLater();
    m_exitNotifier = nullptr;
    ::close(m_pidfd);
    m_pidfd = -1;
    m_pid = -1;
    emit childExited(exitCode);
}

Pty::ReadResult Pty::read(QByteArray &into, qsizetype maxBytes)
{
    if (m_master < 0)
        return ReadResult::Closed;
    if (m_reader) {
        const qsizetype had = into.size();
        const PtyReader::Taken taken = m_reader->take(into);
        if (into.size() > had)
            return ReadResult::Data;
        if (!taken.stopped)
            return ReadResult::WouldBlock;
        stopReader();
        if (taken.closed)
            return ReadResult::Closed;
        // Quiet: reading goes back to this thread.
    }
    const qsizetype had = into.size();
    into.resize(had + maxBytes);
    ssize_t count;
    do
        count = ::read(m_master, into.data() + had, std::size_t(maxBytes));
    while (count < 0 && errno == EINTR);
    const int error = errno;
    into.resize(had + std::max<qsizetype>(count, 0));
    if (count > 0)
        return ReadResult::Data;
    if (count < 0 && (error == EAGAIN || error == EWOULDBLOCK))
        return ReadResult::WouldBlock;
    // EIO: every terminal side is closed. Reading again would only spin.
    return ReadResult::Closed;
}

void Pty::setReadWatched(bool watched)
{
    m_readWatched = watched;
    if (!m_reader) {
        if (m_readNotifier)
            m_readNotifier->setEnabled(watched);
        return;
    }
    // What came while nobody watched is told of now, on the next turn.
    if (watched && m_reader->hasNews())
        QMetaObject::invokeMethod(this, &Pty::readerArrived, Qt::QueuedConnection);
}

void Pty::readOnThread()
{
    if (m_reader || !m_readNotifier || m_master < 0)
        return;
    m_readNotifier->setEnabled(false);
    // Posted from the reader's thread; a pty deleted meanwhile drops it with its other events.
    m_reader = std::make_unique<PtyReader>(m_master, [this] {
        QMetaObject::invokeMethod(this, &Pty::readerArrived, Qt::QueuedConnection);
    });
}

void Pty::readerArrived()
{
    if (m_readWatched && m_reader)
        emit readable();
}

void Pty::stopReader()
{
    m_reader.reset();
    if (m_readNotifier)
        m_readNotifier->setEnabled(m_readWatched);
}

bool Pty::enqueue(QByteArrayView bytes, bool always)
{
    if (m_master < 0)
        return false;
    if (bytes.isEmpty())
        return true;
    if (!always && m_queued + bytes.size() > writeQueueCap)
        return false;
    // A key typed into an idle terminal goes out now rather than on the next turn of the event
    // loop: the echo a person waits for starts a turn sooner. What the master does not take
    // waits in the queue, in order.
    if (m_queue.empty() && m_writeNotifier) {
        const qsizetype written = writeSome(bytes);
        if (written < 0)
            return true;
        bytes = bytes.sliced(written);
        if (bytes.isEmpty())
            return true;
    }
    m_queue.emplace_back(bytes.toByteArray());
    m_queued += bytes.size();
    // While the child starts there is no notifier yet; it drains the queue once there is.
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(true);
    return true;
}

qsizetype Pty::writeSome(QByteArrayView bytes)
{
    for (;;) {
        const ssize_t written = ::write(m_master, bytes.data(), std::size_t(bytes.size()));
        if (written >= 0)
            return written;
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK)
            return 0;
        // The terminal side is gone: nobody will read what is queued.
        return -1;
    }
}

void Pty::drainQueue()
{
    while (!m_queue.empty()) {
        const QByteArray &front = m_queue.front();
        const qsizetype written = writeSome(QByteArrayView(front).sliced(m_queueOffset));
        if (written == 0)
            return;
        if (written < 0) {
            m_queue.clear();
            m_queueOffset = 0;
            m_queued = 0;
            break;
        }
        m_queueOffset += written;
        m_queued -= written;
        if (m_queueOffset == front.size()) {
            m_queue.pop_front();
            m_queueOffset = 0;
        }
    }
    if (m_writeNotifier)
        m_writeNotifier->setEnabled(false);
}

bool Pty::childOwnsForeground() const
{
    return m_master >= 0 && m_pid > 0 && ::tcgetpgrp(m_master) == m_pid;
}

void Pty::resize(int rows, int columns, int pixelWidth, int pixelHeight)
{
    if (m_master >= 0)
        setPtyWindowSize(m_master, rows, columns, pixelWidth, pixelHeight);
}
