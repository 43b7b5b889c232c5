#pragma once

#include <QElapsedTimer>
#include <QString>

#include <JavaScriptCore/JSBase.h>

#include <optional>

// Stops a call into a plug-in that runs away: every 50 ms of script the engine asks it, and
// it ends the call once 5 s of wall time have passed or the process has grown by more than
// 512 MB since the call began. Time the call spends in a modal dialog of the host does not
// count. A plug-in's top level that loops thus fails to load instead of hanging every window.
class PluginWatchdog {
public:
    enum class Reason { time, memory };

    static constexpr int tickMilliseconds = 50;
    static constexpr qint64 timeBudgetMilliseconds = 5000;
    static constexpr qint64 memoryBudgetBytes = qint64(512) * 1024 * 1024;

    explicit PluginWatchdog(JSContextGroupRef group);
    ~PluginWatchdog();
    PluginWatchdog(const PluginWatchdog &) = delete;
    PluginWatchdog &operator=(const PluginWatchdog &) = delete;

    // Around the outermost call into the plug-in.
    void begin();
    void end();
    // Before the call's promise jobs run, after its own script: the engine asks again, so jobs
    // queued by a call already stopped end at once and the others stay within the budget.
    void watchJobs();
    // Around a wait in a modal dialog inside a call.
    void pause();
    void resume();

    // How long the last call ran, its modal waits left out.
    qint64 ranMilliseconds() const { return m_ranMilliseconds; }
    // Why the last call was stopped; none when it was not.
    std::optional<Reason> stopped() const { return m_stopped; }
    // "“<name>” was stopped: …" for `reason`.
    static QString message(const QString &pluginName, Reason reason);
    // What the script did past its budget: "ran for more than 5 seconds", "used more than …".
    static QString overrun(Reason reason);

    // For tests: budgets of a different size.
    void setBudgets(qint64 milliseconds, qint64 bytes);
    // For the benchmarks that weigh what the watchdog costs: off, calls run without a limit.
    void setEnabled(bool enabled) { m_enabled = enabled; }

    // The resident size of this process in bytes.
    static qint64 residentBytes();

private:
    static bool shouldStop(JSContextRef context, void *data);
    bool check();
    void arm();

    JSContextGroupRef m_group;
    QElapsedTimer m_clock;
    qint64 m_pausedMilliseconds = 0;
    qint64 m_pauseStarted = -1;
    qint64 m_startBytes = 0;
    qint64 m_timeBudget = timeBudgetMilliseconds;
    qint64 m_memoryBudget = memoryBudgetBytes;
    qint64 m_ranMilliseconds = 0;
    bool m_timing = false;
    bool m_running = false;
    bool m_enabled = true;
    std::optional<Reason> m_stopped;
};
