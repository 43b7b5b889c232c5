/*
 * Moves a pty master's output from a reader thread into a buffer shared under one mutex, which the
 * owner empties with `take`. The thread waits for room, polls the master and the wake descriptor,
 * then reads until the master is empty or the buffer full. Quiet or a closed terminal side ends it
 * through `finish`; the destructor ends it through `m_stopping`, with no final `m_arrived` call.
 */
#include "Terminal/PtyReader.h"

#include <cerrno>
#include <cstdint>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

PtyReader::PtyReader(int master, std::function<void()> arrived)
    : m_master(master)
    , m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
    , m_arrived(std::move(arrived))
{
    m_thread = std::thread([this] { run(); });
}

PtyReader::~PtyReader()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_roomMade.notify_all();
    // Cuts a `poll` short; the condition variable reaches only a thread waiting for room.
    const std::uint64_t one = 1;
    if (m_wake >= 0)
        [[maybe_unused]] const ssize_t written = ::write(m_wake, &one, sizeof one);
    // Joined before `m_wake` closes, because the thread still polls it.
    m_thread.join();
    if (m_wake >= 0)
        ::close(m_wake);
}

PtyReader::Taken PtyReader::take(QByteArray &into)
{
    Taken taken;
    {
        const std::lock_guard lock(m_mutex);
        into.append(m_buffer);
        m_buffer.clear();
        // Read under the same lock as the buffer, so `stopped` means these were the last bytes.
        taken = {m_stopped, m_closed};
    }
    m_roomMade.notify_all();
    return taken;
}

bool PtyReader::hasNews() const
{
    const std::lock_guard lock(m_mutex);
    return !m_buffer.isEmpty() || m_stopped;
}

void PtyReader::run()
{
    static constexpr std::size_t chunkBytes = 64 * 1024;
    QByteArray chunk(qsizetype(chunkBytes), Qt::Uninitialized);
    for (;;) {
        {
            std::unique_lock lock(m_mutex);
            m_roomMade.wait(lock, [this] { return m_stopping || m_buffer.size() < capBytes; });
            if (m_stopping)
                return;
        }
        pollfd watched[2] = {{m_master, POLLIN, 0}, {m_wake, POLLIN, 0}};
        const int ready = ::poll(watched, m_wake >= 0 ? 2 : 1, quietMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0) {
            finish(false);
            return;
        }
        if (ready < 0 || watched[1].revents)
            continue; // told to stop: seen at the top
        if (watched[0].revents & POLLNVAL) {
            finish(true);
            return;
        }
        readUntilEmpty(chunk.data(), chunkBytes);
        // Released by the `break` before `finish` locks the same mutex.
        const std::lock_guard lock(m_mutex);
        if (m_closed)
            break;
    }
    finish(true);
}

void PtyReader::readUntilEmpty(char *chunk, std::size_t size)
{
    for (;;) {
        const ssize_t count = ::read(m_master, chunk, size);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return;
        bool wasEmpty = false;
        bool full = false;
        {
            const std::lock_guard lock(m_mutex);
            if (count <= 0) {
                // EIO: every terminal side is closed.
                m_closed = true;
                return;
            }
            wasEmpty = m_buffer.isEmpty();
            m_buffer.append(chunk, qsizetype(count));
            // Checked after appending, so the buffer can pass the cap by under one chunk: 131071 +
            // 65536 = 196607 bytes at most.
            full = m_buffer.size() >= capBytes || m_stopping;
        }
        // Later chunks need no call: one `take` collects them all.
        if (wasEmpty)
            m_arrived();
        if (full)
            return;
    }
}

void PtyReader::finish(bool closed)
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_closed = m_closed || closed;
    }
    m_arrived();
}
