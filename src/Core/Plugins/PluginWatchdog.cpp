#include "Core/Plugins/PluginWatchdog.h"

#include "Core/Plugins/PluginQuotedName.h"
#include "Platform/JavaScript/ScriptExecutionLimit.h"

#include <algorithm>
#include <charconv>
#include <fcntl.h>
#include <unistd.h>

PluginWatchdog::PluginWatchdog(JSContextGroupRef group)
    : m_group(group)
{
}

PluginWatchdog::~PluginWatchdog()
{
    if (m_running)
        ScriptExecutionLimit::clear(m_group);
}

void PluginWatchdog::begin()
{
    m_stopped.reset();
    // The call's time is kept even without a limit: the plug-in's share of the window counts it.
    m_pausedMilliseconds = 0;
    m_pauseStarted = -1;
    m_clock.start();
    m_timing = true;
    if (!m_enabled)
        return;
    m_startBytes = residentBytes();
    m_running = true;
    arm();
}

void PluginWatchdog::end()
{
    if (m_timing) {
        resume();
        m_ranMilliseconds = m_clock.elapsed() - m_pausedMilliseconds;
        m_timing = false;
    }
    if (!m_running)
        return;
    m_running = false;
    ScriptExecutionLimit::clear(m_group);
}

void PluginWatchdog::watchJobs()
{
    if (m_running)
        arm();
}

void PluginWatchdog::pause()
{
    if (m_timing && m_pauseStarted < 0)
        m_pauseStarted = m_clock.elapsed();
}

void PluginWatchdog::resume()
{
    if (m_pauseStarted >= 0) {
        m_pausedMilliseconds += m_clock.elapsed() - m_pauseStarted;
        m_pauseStarted = -1;
    }
}

void PluginWatchdog::setBudgets(qint64 milliseconds, qint64 bytes)
{
    m_timeBudget = milliseconds;
    m_memoryBudget = bytes;
}

void PluginWatchdog::arm()
{
    ScriptExecutionLimit::set(m_group, tickMilliseconds / 1000.0, &PluginWatchdog::shouldStop, this);
}

bool PluginWatchdog::shouldStop(JSContextRef, void *data)
{
    return static_cast<PluginWatchdog *>(data)->check();
}

bool PluginWatchdog::check()
{
    if (!m_running)
        return false;
    if (m_pauseStarted < 0) {
        if (m_clock.elapsed() - m_pausedMilliseconds > m_timeBudget)
            m_stopped = Reason::time;
        else if (residentBytes() - m_startBytes > m_memoryBudget)
            m_stopped = Reason::memory;
    }
    if (m_stopped)
        return true;
    // The engine asks once per arming: a callback that only answered "go on" would never be
    // asked again.
    arm();
    return false;
}

QString PluginWatchdog::message(const QString &pluginName, Reason reason)
{
    return pluginQuotedName(pluginName) + QStringLiteral(" was stopped: its script ") + overrun(reason) + u'.';
}

QString PluginWatchdog::overrun(Reason reason)
{
    return reason == Reason::time ? QStringLiteral("ran for more than 5 seconds")
                                  : QStringLiteral("used more than 512 MB of memory");
}

qint64 PluginWatchdog::residentBytes()
{
    // Read at the start of every call into a plug-in: opened once, as finding the file costs
    // more than reading it, and read again from its start, which makes the kernel write it anew.
    static const int fd = ::open("/proc/self/statm", O_RDONLY | O_CLOEXEC);
    char text[128];
    const ssize_t got = fd < 0 ? -1 : ::pread(fd, text, sizeof text, 0);
    // "size resident shared …" in pages.
    const char *end = text + std::max<ssize_t>(got, 0);
    const char *resident = std::find(static_cast<const char *>(text), end, ' ');
    qint64 pages = 0;
    if (resident == end || std::from_chars(resident + 1, end, pages).ec != std::errc())
        return 0;
    static const qint64 pageSize = sysconf(_SC_PAGESIZE);
    return pages * pageSize;
}
