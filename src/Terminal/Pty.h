#pragma once

#include "Core/Terminals/TerminalEmulatorError.h"
#include "Core/Terminals/TerminalEmulatorLaunch.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

#include <algorithm>
#include <deque>
#include <expected>
#include <memory>
#include <optional>

#include <sys/types.h>

class PtyReader;
class QSocketNotifier;
struct PtySpawn;

// A pseudo-terminal and the child on it. The child is started with posix_spawn in a session of
// its own whose controlling terminal is the pty (no fork in a threaded program); its end is
// watched through a process-id file descriptor. posix_spawn waits until the child has exec'd,
// so it runs on a worker and the process id comes back on a later turn; until then writes
// queue and the child counts as running. The master is non-blocking: the owner reads it when
// told it is readable, and writes go out at once as far as the master takes them, the rest
// into a capped queue drained while it takes more, so nothing here blocks the main thread.
class Pty : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype writeQueueCap = 4 * 1024 * 1024;

    enum class ReadResult { Data, WouldBlock, Closed };

    explicit Pty(QObject *parent = nullptr);
    ~Pty() override;

    // Fails at once without a pseudo-terminal or an executable to run; a child that fails to
    // start later (its folder missing) is reported by childExited without a code.
    std::expected<void, TerminalEmulatorError> start(const TerminalEmulatorLaunch &launch, int rows, int columns);
    // Hangs the child up and lets it go (PtyReaper ends and reaps it); no end is reported. A
    // child still being started is ended and reaped as soon as its process id is known.
    void terminate();

    // A child runs, or is being started.
    bool hasChild() const { return m_pid > 0 || m_spawn; }
    bool isStarting() const { return bool(m_spawn); }
    // The child's process id; -1 while it is being started and once it ended.
    pid_t childPid() const { return m_pid; }
    // The terminal's foreground process group is the child's own (the child leads its session
    // and group), so nothing it started runs in the foreground. False while it is being started.
    bool childOwnsForeground() const;
    bool isOpen() const { return m_master >= 0; }
    // The path of the pty's terminal side (/dev/pts/N), empty before a start.
    QString terminalName() const { return m_terminalName; }

    // Appends at most `maxBytes` of the child's output to `into` without waiting (all that
    // the reader thread holds, while it reads).
    ReadResult read(QByteArray &into, qsizetype maxBytes);
    // Watching for output; the owner stops while it has unparsed output in hand.
    void setReadWatched(bool watched);
    // Output floods: until it has been quiet a while, a thread of its own reads the master
    // (PtyReader), and `read` hands over what it read.
    void readOnThread();
    bool readsOnThread() const { return m_reader != nullptr; }

    // Queues `bytes` for the child. Refused (false) when it would take the queue past the cap,
    // unless `always` (typed keys: a person cannot type megabytes, and a key is never lost).
    bool enqueue(QByteArrayView bytes, bool always = false);
    qsizetype queuedBytes() const { return m_queued; }

    // The window size the child sees (TIOCSWINSZ; the kernel tells its foreground group).
    void resize(int rows, int columns, int pixelWidth = 0, int pixelHeight = 0);

signals:
    void readable();
    // The child ended and was reaped: its exit code, or none when a signal ended it. Its
    // output may still wait in the master.
    void childExited(std::optional<int> exitCode);

private:
    friend struct PtySpawn;

    void spawned(pid_t pid);
    void spawnFailed();
    void watchMaster();
    void abandonSpawn();
    void closeMaster();
    void drainQueue();
    // Writes what the master takes now: the bytes written, 0 when it is full, -1 once the
    // terminal side is gone.
    qsizetype writeSome(QByteArrayView bytes);
    void childEnded();
    void readerArrived();
    void stopReader();

    int m_master = -1;
    pid_t m_pid = -1;
    int m_pidfd = -1;
    QString m_terminalName;
    QSocketNotifier *m_readNotifier = nullptr;
    QSocketNotifier *m_writeNotifier = nullptr;
    QSocketNotifier *m_exitNotifier = nullptr;
    // The start in flight, shared with the worker that runs it.
    std::shared_ptr<PtySpawn> m_spawn;
    std::unique_ptr<PtyReader> m_reader;
    bool m_readWatched = true;
    std::deque<QByteArray> m_queue;
    qsizetype m_queueOffset = 0;
    qsizetype m_queued = 0;
};
