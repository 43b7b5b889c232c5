/*
 * Gives one descriptor a single owner, with −1 for none: copying is deleted and a move leaves its
 * source at −1, so no two holders close the same number.
 */
#pragma once

#include <unistd.h>
#include <utility>

// A file descriptor closed when it goes out of scope, or earlier by reset().
class ProcessDescriptor {
public:
    ProcessDescriptor() = default;
    explicit ProcessDescriptor(int fd) : m_fd(fd) {}
    ProcessDescriptor(const ProcessDescriptor &) = delete;
    ProcessDescriptor &operator=(const ProcessDescriptor &) = delete;
    ProcessDescriptor(ProcessDescriptor &&other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    ProcessDescriptor &operator=(ProcessDescriptor &&other) noexcept
    {
        // The source is emptied first, so a move onto itself keeps 5 open: reset finds −1, closes
        // nothing and stores 5.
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
