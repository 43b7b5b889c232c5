#pragma once

#include "Core/Proxy/ErrorTail.h"

#include <QString>

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <thread>

#include <sys/types.h>

// One run of the model-proxy program, our own child: started with "-config" and its
// configuration, in the configuration's folder, with nothing on standard input and output and
// its standard error kept in an `ErrorTail`. A small thread of its own reads the pipe and reaps
// the child the moment it ends, so no zombie is left; every signal goes through the child's
// process file descriptor, so a reused number is never hit.
class ProxyProcess {
public:
    // Called once, on the watcher's thread, after the child was reaped, with its exit status
    // (or the number of the signal that ended it).
    using Ended = std::function<void(int status)>;

    // Starts `executable` (an absolute path, run as it is: no search path) or says why not.
    static std::expected<std::shared_ptr<ProxyProcess>, QString> start(const QString &executable,
                                                                      const QString &config, Ended ended);
    // Kills and reaps a child that still runs, and waits for the watcher.
    ~ProxyProcess();

    ProxyProcess(const ProxyProcess &) = delete;
    ProxyProcess &operator=(const ProxyProcess &) = delete;

    pid_t pid() const { return m_pid; }
    int pidfd() const { return m_pidfd; }
    bool isRunning() const;
    const ErrorTail &errorTail() const { return *m_tail; }

    void terminate() const;
    // Waits up to `upTo` for the end, then kills; returns once the child ended.
    void wait(std::chrono::milliseconds upTo) const;

private:
    ProxyProcess(pid_t pid, int pidfd, int errorPipe, Ended ended);
    static void watch(int pidfd, int errorPipe, std::shared_ptr<ErrorTail> tail, Ended ended);

    pid_t m_pid;
    int m_pidfd;
    std::shared_ptr<ErrorTail> m_tail;
    std::thread m_watcher;
};
