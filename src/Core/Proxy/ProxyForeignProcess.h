#pragma once

#include <QString>

#include <chrono>
#include <functional>

#include <sys/types.h>

// A model proxy that is not our child (started by an earlier run, or found listening on the
// port), held by a process file descriptor opened at once. Before every signal it checks again
// that the process runs the configured program, so neither a reused number nor a process that
// has since become another program is ever signalled.
class ProxyForeignProcess {
public:
    using RunsExecutable = std::function<bool(pid_t, const QString &executable)>;

    ProxyForeignProcess(pid_t pid, QString executable, RunsExecutable runsExecutable);
    ~ProxyForeignProcess();

    ProxyForeignProcess(const ProxyForeignProcess &) = delete;
    ProxyForeignProcess &operator=(const ProxyForeignProcess &) = delete;

    pid_t pid() const { return m_pid; }
    bool isRunning() const;
    // Whether it still runs the configured program.
    bool runsExecutable() const;
    // SIGTERM, when it still runs the configured program; whether it was sent.
    bool terminate() const;
    // Waits up to `upTo` for it to end, then kills it if it still runs the configured program.
    void wait(std::chrono::milliseconds upTo) const;

private:
    pid_t m_pid;
    int m_pidfd;
    QString m_executable;
    RunsExecutable m_runsExecutable;
};
