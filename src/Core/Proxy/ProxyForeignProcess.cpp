/*
 * Watches and stops a process through one descriptor that lives as long as the object. Both
 * signalling methods go through runsExecutable first; without a descriptor the process counts as
 * ended and gets no signal.
 */
#include "Core/Proxy/ProxyForeignProcess.h"

#include "Core/Proxy/ProxyProbes.h"

#include <csignal>
#include <unistd.h>

using namespace std::chrono_literals;

ProxyForeignProcess::ProxyForeignProcess(pid_t pid, QString executable, RunsExecutable runsExecutable)
    : m_pid(pid)
    , m_pidfd(ProxyProbes::openPidfd(pid))
    , m_executable(std::move(executable))
    , m_runsExecutable(std::move(runsExecutable))
{
}

ProxyForeignProcess::~ProxyForeignProcess()
{
    if (m_pidfd >= 0)
        ::close(m_pidfd);
}

bool ProxyForeignProcess::isRunning() const
{
    return m_pidfd >= 0 && !ProxyProbes::awaitEnd(m_pidfd, 0ms);
}

bool ProxyForeignProcess::runsExecutable() const
{
    // Still alive after the check: the program seen was this descriptor's process, not one
    // that took over its number.
    return isRunning() && m_runsExecutable(m_pid, m_executable) && isRunning();
}

bool ProxyForeignProcess::terminate() const
{
    return runsExecutable() && ProxyProbes::sendSignal(m_pidfd, SIGTERM);
}

void ProxyForeignProcess::wait(std::chrono::milliseconds upTo) const
{
    // The program is checked after the wait, since the process may have become another program
    // meanwhile.
    if (ProxyProbes::awaitEnd(m_pidfd, upTo) || !runsExecutable())
        return;
    ProxyProbes::sendSignal(m_pidfd, SIGKILL);
    // SIGKILL does not take effect at once, so the process gets up to a second to end.
    ProxyProbes::awaitEnd(m_pidfd, 1000ms);
}
