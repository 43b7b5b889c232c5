#pragma once

#include <QString>

#include <chrono>
#include <optional>

#include <sys/types.h>

// What the model-proxy supervisor asks of the system about processes and local ports. Each
// answer is bounded in time, so that nothing waiting on the supervisor's queue can hang.
namespace ProxyProbes {

// The program a process runs, from /proc/<pid>/exe (a program replaced since it started
// still answers, without the " (deleted)" the system adds); none for no such process.
std::optional<QString> executablePath(pid_t pid);
// Whether `pid` runs the program at `executable`, compared by canonical paths. A script's
// process runs its interpreter, so it never counts as running the script.
bool isRunning(pid_t pid, const QString &executable);
// The process listening on `port` at a local address (127.0.0.1, 0.0.0.0, ::1, :: or
// ::ffff:127.0.0.1), from /proc/net/tcp{,6} and the processes' sockets; the first one found.
std::optional<pid_t> listenerPID(int port);
// Whether something accepts a connection on 127.0.0.1, or else ::1, at `port` (1 to 65535).
bool isListening(int port);

// A process file descriptor for `pid`, so that a signal can never reach a process that took
// over a reused number; -1 when there is no such process.
int openPidfd(pid_t pid);
bool sendSignal(int pidfd, int signal);
// Whether the process ended within `upTo`.
bool awaitEnd(int pidfd, std::chrono::milliseconds upTo);
// Waits up to `upTo` for the process to end, then kills it; returns once it ended or, when
// even that does not end it in a moment, gives up.
void wait(int pidfd, std::chrono::milliseconds upTo);

} // namespace ProxyProbes
