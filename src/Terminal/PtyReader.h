#pragma once

#include <QByteArray>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

// Reads a pty's master on a thread of its own while output floods. The kernel hands a pty's
// output over at most 4 KiB a read and makes the reader wait for its worker to refill, which
// took a third of the main thread's time under a flood; here that waiting overlaps the main
// thread's parsing instead. It stops by itself once the output has been quiet for `quietMs`
// (or the terminal side closed), so that a key's echo in an idle terminal is read where it is
// drawn, without a hand-over between threads. At most `capBytes` wait to be taken: a child
// that writes faster than its output is parsed is held back by the pty, as without a thread.
class PtyReader {
public:
    static constexpr int quietMs = 100;
    static constexpr qsizetype capBytes = 128 * 1024;

    // `arrived` runs on the reader's thread whenever bytes came into an empty buffer, and once
    // when it stopped by itself.
    PtyReader(int master, std::function<void()> arrived);
    // Stops the thread and waits for it: the master can be closed once this returns.
    ~PtyReader();
    PtyReader(const PtyReader &) = delete;
    PtyReader &operator=(const PtyReader &) = delete;

    struct Taken {
        bool stopped = false; // quiet or closed, nothing more will come through here
        bool closed = false;  // the terminal side closed (EIO)
    };
    // Appends everything read so far to `into`.
    Taken take(QByteArray &into);
    // Bytes to take, or the stop to hear of.
    bool hasNews() const;

private:
    void run();
    void readUntilEmpty(char *chunk, std::size_t size);
    void finish(bool closed);

    int m_master;
    int m_wake;
    std::function<void()> m_arrived;
    mutable std::mutex m_mutex;
    std::condition_variable m_roomMade;
    QByteArray m_buffer;
    bool m_stopping = false;
    bool m_stopped = false;
    bool m_closed = false;
    std::thread m_thread;
};
