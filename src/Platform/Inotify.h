#pragma once

#include <QByteArray>

#include <cstdint>
#include <expected>
#include <vector>

// One inotify instance of the kernel: its watches, the events it reports, and a way for another
// thread to wake the one waiting for them. Errors are errno values: ENOSPC from `addWatch`
// means the user's watch limit (/proc/sys/fs/inotify/max_user_watches) is reached.
class Inotify {
public:
    struct Event {
        int watch = -1;
        std::uint32_t mask = 0;
        std::uint32_t cookie = 0;
        // The name of the item inside the watched folder; empty for an event of the folder itself.
        QByteArray name;
    };

    enum class Wakening { events, woken, timedOut };

    [[nodiscard]] static std::expected<Inotify, int> open();

    Inotify(Inotify &&other) noexcept;
    Inotify &operator=(Inotify &&other) noexcept;
    Inotify(const Inotify &) = delete;
    Inotify &operator=(const Inotify &) = delete;
    ~Inotify();

    // The watch of `path` (the same one again for a path already watched).
    [[nodiscard]] std::expected<int, int> addWatch(const QByteArray &path, std::uint32_t mask);
    void removeWatch(int watch);

    // Every event waiting now; empty when none is.
    std::vector<Event> read();

    // Waits until events are waiting, `wake` is called, or `timeoutMs` have passed (-1: no
    // limit). A wake that came before the wait ends it at once, and is used up by it.
    Wakening wait(int timeoutMs);
    // Ends the current or the next `wait`; any thread may call it.
    void wake();

private:
    Inotify(int fd, int wakeFd) : m_fd(fd), m_wakeFd(wakeFd) {}
    void close();

    int m_fd = -1;
    int m_wakeFd = -1;
};
