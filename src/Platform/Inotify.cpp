/*
 * Pairs an inotify descriptor with an eventfd under one movable owner. `wait` polls both, so a
 * kernel event or a `wake` ends it, and the caller then drains the events with `read`. Both
 * descriptors are non-blocking, so emptying either one never stalls the thread.
 */
#include "Platform/Inotify.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

std::expected<Inotify, int> Inotify::open()
{
    const int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0)
        return std::unexpected(errno);
    const int wakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        // Kept first, since closing the descriptor may overwrite errno.
        const int error = errno;
        ::close(fd);
        return std::unexpected(error);
    }
    return Inotify(fd, wakeFd);
}

Inotify::Inotify(Inotify &&other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_wakeFd(std::exchange(other.m_wakeFd, -1))
{
}

Inotify &Inotify::operator=(Inotify &&other) noexcept
{
    if (this != &other) {
        // The descriptors held so far would leak if they were merely overwritten.
        close();
        m_fd = std::exchange(other.m_fd, -1);
        m_wakeFd = std::exchange(other.m_wakeFd, -1);
    }
    return *this;
}

Inotify::~Inotify()
{
    close();
}

void Inotify::close()
{
    // A moved-from object holds -1 twice and closes nothing; storing -1 here makes a second call
    // harmless too.
    for (int *fd : {&m_fd, &m_wakeFd})
        if (*fd >= 0)
            ::close(std::exchange(*fd, -1));
}

std::expected<int, int> Inotify::addWatch(const QByteArray &path, std::uint32_t mask)
{
    const int watch = inotify_add_watch(m_fd, path.constData(), mask);
    if (watch < 0)
        return std::unexpected(errno);
    return watch;
}

void Inotify::removeWatch(int watch)
{
    inotify_rm_watch(m_fd, watch);
}

std::vector<Inotify::Event> Inotify::read()
{
    std::vector<Event> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (;;) {
        const ssize_t length = ::read(m_fd, buffer, sizeof buffer);
        if (length < 0 && errno == EINTR)
            continue;
        // An empty queue ends the loop here, as EAGAIN.
        if (length <= 0)
            return events;
        for (ssize_t offset = 0; offset + ssize_t(sizeof(inotify_event)) <= length;) {
            inotify_event header;
            std::memcpy(&header, buffer + offset, sizeof header);
            const char *name = buffer + offset + sizeof header;
            // The kernel may pad the name with NULs and counts them in `len`: "a.txt" with a `len`
            // of 16 is cut to 5 bytes, while the step below still skips all 16.
            events.push_back(Event{header.wd, header.mask, header.cookie,
                                   QByteArray(name, qsizetype(strnlen(name, header.len)))});
            offset += ssize_t(sizeof header + header.len);
        }
    }
}

Inotify::Wakening Inotify::wait(int timeoutMs)
{
    pollfd fds[] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
    int ready = 0;
    do
        ready = ::poll(fds, 2, timeoutMs);
    while (ready < 0 && errno == EINTR);
    // The wake is looked at first; events that are ready as well stay queued for the next `read`.
    if (fds[1].revents & POLLIN) {
        eventfd_t count = 0;
        // Reading resets the counter, so several wakes end one wait; left unread, it would end
        // every later wait at once.
        eventfd_read(m_wakeFd, &count);
        return Wakening::woken;
    }
    return ready > 0 ? Wakening::events : Wakening::timedOut;
}

void Inotify::wake()
{
    eventfd_write(m_wakeFd, 1);
}
