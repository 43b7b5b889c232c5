/*
 * Keeps one outside proxy program running while it is wanted and stops it when it is not. Public
 * calls queue work on a serial queue, where reconcile compares the user's wishes, the running
 * shells and the settings with what runs now. From there a proxy already listening on the port is
 * adopted, or a new child is spawned and polled until it listens. Checks that must happen later
 * are delayed queue tasks whose ids are kept so they can be cancelled. Results pass through
 * publish, which sets the queue's own state at once and the main thread's copy later. activate
 * must come first, and shutDown ends the decisions.
 */
#include "Core/Proxy/ProxySupervisor.h"

#include "Core/Proxy/ProxyForeignProcess.h"
#include "Core/Proxy/ProxyPidFile.h"
#include "Core/Proxy/ProxyProbes.h"
#include "Core/Proxy/ProxyProcess.h"
#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QFileInfo>

using namespace std::chrono_literals;

namespace {

// Pause between two looks at the port of a proxy that is starting; with the default time-out of
// 8000 ms that makes some 53 looks at most.
constexpr auto portPoll = 150ms;
// How often a proxy found again from an earlier run is looked at: it is no child of ours, so
// nothing tells us when it ends.
constexpr auto recoveredRecheck = 1000ms;

// True where a toggle means stopping a proxy of our own. An adopted one, running but not owned,
// gives false and takes the stricter path through forceStopAdopted.
bool runsOrStarts(const ProxySupervisor::State &state)
{
    using Kind = ProxySupervisor::State::Kind;
    return state.kind() == Kind::starting || (state.kind() == Kind::running && state.owned());
}

} // namespace

ProxySupervisor::Options ProxySupervisor::defaultOptions()
{
    Options options;
    options.pidFile = ProxyPidFile::defaultPath();
    return options;
}

ProxySupervisor &ProxySupervisor::shared()
{
    // Never destroyed: the application's shutdown stops the proxy explicitly, and nothing may
    // run on the queue after the main thread's objects are gone.
    static ProxySupervisor *const supervisor = new ProxySupervisor(defaultOptions());
    return *supervisor;
}

ProxySupervisor::ProxySupervisor(Options options)
    : m_options(std::move(options))
    , m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.halvenor.proxy-supervisor")))
{
    auto &probes = const_cast<Options &>(m_options);
    // A probe is filled in just where the caller left it empty, so a test can put its own in
    // place.
    if (!probes.isRunningExecutable)
        probes.isRunningExecutable = ProxyProbes::isRunning;
    if (!probes.listenerPID)
        probes.listenerPID = ProxyProbes::listenerPID;
}

ProxySupervisor::~ProxySupervisor()
{
    shutDown();
    // What is still being stopped is waited for here, so that no child outlives its watcher.
    m_queue->sync([this] {
        // Dropping a process waits for its watcher, whose last callback still posts to the queue;
        // so the lists are emptied while the queue exists.
        for (const auto &process : m_stoppingLaunched)
            process->wait(m_options.stopWait);
        m_stoppingLaunched.clear();
        m_stoppingForeign.clear();
        m_recovered.reset();
    });
    m_queue.reset();
}

void ProxySupervisor::reconsider()
{
    m_queue->async([this] { reconcile(); });
}

void ProxySupervisor::activate(std::function<Settings()> settings)
{
    m_queue->async([this, settings = std::move(settings)] {
        m_settings = settings;
        // Recovery comes before the first decision. Otherwise ensureRunning would find the earlier
        // run's proxy listening and adopt it as an outside one, which is never stopped for not
        // being wanted.
        recoverOrphan(m_settings());
        reconcile();
    });
}

void ProxySupervisor::shutDown()
{
    m_queue->sync([this] {
        // Without settings, reconcile returns at once and toggle starts nothing, so work queued
        // after this cannot bring a proxy back.
        m_settings = nullptr;
        cancelDelayed(m_awaitCheck);
        cancelDelayed(m_recoveredCheck);
        cancelDelayed(m_adoptedCheck);
        // With no proxy of ours the published state stays as it is, since an adopted one goes on
        // running.
        const bool owned = m_process || m_recovered;
        if (owned)
            stopOwned(m_options.stopWait);
        else
            cancelDelayed(m_pendingStop);
        // Those asked to stop before now have had their SIGTERM: their wait starts now.
        for (const auto &process : m_stoppingLaunched)
            process->wait(m_options.stopWait);
        // The waits follow one another, so two processes that ignore SIGTERM can hold the caller
        // for twice the stop wait.
        for (const auto &process : m_stoppingForeign)
            process->wait(m_options.stopWait);
        m_stoppingForeign.clear();
    });
}

void ProxySupervisor::toggleByUser()
{
    m_queue->async([this] { toggle(); });
}

void ProxySupervisor::noteShell(const QObject *owner, bool running)
{
    m_queue->async([this, owner, running] {
        // Say the user stops the proxy while two shells run: a third shell changes nothing, but
        // once all three have ended, the next one makes the set non-empty again and lifts the
        // stop. A set also counts an owner reported twice once.
        const bool hadShells = !m_shells.isEmpty();
        if (running)
            m_shells.insert(owner);
        else
            m_shells.remove(owner);
        // The first shell of a new round of terminals lifts the user's stop.
        if (!hadShells && !m_shells.isEmpty())
            m_stoppedByUser = false;
        reconcile();
    });
}

qsizetype ProxySupervisor::runningShellCount()
{
    qsizetype count = 0;
    m_queue->sync([this, &count] { count = m_shells.size(); });
    return count;
}

bool ProxySupervisor::isWanted(const Settings &settings) const
{
    // The user's start outweighs the preference and needs no shell, so such a proxy outlives the
    // last terminal until the user stops it.
    if (m_startedByUser)
        return true;
    return !m_shells.isEmpty() && settings.followsTerminals && !m_stoppedByUser;
}

bool ProxySupervisor::ownsLiveProxy() const
{
    // Having the object is not enough: a child that ended stays in m_process until launchedEnded
    // gets its turn on the queue.
    return (m_process && m_process->isRunning()) || (m_recovered && m_recovered->isRunning());
}

void ProxySupervisor::reconcile()
{
    if (!m_settings)
        return;
    const Settings settings = m_settings();
    if (isWanted(settings)) {
        // A shell opened within the grace period keeps the same proxy, with no restart.
        cancelDelayed(m_pendingStop);
        ensureRunning(settings);
        return;
    }
    // A proxy started outside the program is never stopped for not being wanted.
    if (!ownsLiveProxy() || m_pendingStop)
        return;
    // A stop already pending is not put off by further calls: if the last shell ends at 0 s and
    // the preferences change at 6 s, the stop still falls at 10 s. The wish is asked again then,
    // with fresh settings.
    m_pendingStop = m_queue->asyncAfter(m_options.gracePeriod, [this] {
        m_pendingStop.reset();
        if (m_settings && !isWanted(m_settings()))
            stopOwned(0ms);
    });
}

void ProxySupervisor::ensureRunning(const Settings &settings)
{
    // The starting state counts too: a child that died before listening must first have its
    // failure reported by launchedEnded, not be replaced unseen.
    if (ownsLiveProxy() || m_current.kind() == State::Kind::starting)
        return;
    const int port = settings.configuration.port();
    // A listener already on the port is used as it is; a second proxy could not take the same
    // port.
    if (ProxyProbes::isListening(port)) {
        publish(State::running(false));
        watchAdopted(port);
        return;
    }
    spawn(settings.configuration, port);
}

void ProxySupervisor::spawn(const ProxyConfiguration &configuration, int port)
{
    // Exactly the configured program, by its canonical path: never one found on a search path
    // or in some working folder.
    const std::optional<QString> executable = configuration.runnableExecutable();
    if (!executable) {
        publish(State::notInstalled());
        return;
    }
    const QString config = configuration.config.toLocalFile();
    if (!QFileInfo::exists(config)) {
        publish(State::failed(QCoreApplication::translate("ProxySupervisor", "No config at ") + config));
        return;
    }
    // Numbers this start, so that a late end notice or port check from an earlier child is not
    // taken for the current one.
    const std::uint64_t run = ++m_run;
    // The callback comes on the watcher's thread, so it just posts to the queue. Even a child that
    // ends at once is handled after this task, when m_process is already set.
    auto started = ProxyProcess::start(*executable, config, [this, run](int status) {
        m_queue->async([this, run, status] { launchedEnded(run, status); });
    });
    if (!started) {
        publish(State::failed(started.error()));
        return;
    }
    m_process = std::move(*started);
    if (m_options.pidFile)
        ProxyPidFile::write(*m_options.pidFile, m_process->pid());
    publish(State::starting());
    awaitListening(run, port, std::chrono::steady_clock::now() + m_options.startTimeout);
}

void ProxySupervisor::awaitListening(std::uint64_t run, int port, std::chrono::steady_clock::time_point deadline)
{
    m_awaitCheck.reset();
    // A child that ended or was replaced needs no more polling; launchedEnded reports the end of
    // the current one.
    if (!m_process || run != m_run || !m_process->isRunning())
        return;
    if (ProxyProbes::isListening(port)) {
        publish(State::running(true));
        return;
    }
    // Tested after the port, so a proxy that listens by the last look still counts as started.
    if (std::chrono::steady_clock::now() >= deadline) {
        const double seconds = double(m_options.startTimeout.count()) / 1000;
        publish(State::failed(QCoreApplication::translate("ProxySupervisor", "Not listening on port %1 after %2 s")
                                  .arg(port)
                                  .arg(seconds)));
        // Still ours until it ends: its end then says why, in place of the time-out.
        m_process->terminate();
        // Weak, so that this delayed kill neither keeps an ended child's object alive nor touches
        // a later child.
        const std::weak_ptr<ProxyProcess> process = m_process;
        m_queue->asyncAfter(m_options.stopWait, [process] {
            if (const auto running = process.lock(); running && running->isRunning())
                running->wait(0ms);
        });
        return;
    }
    m_awaitCheck = m_queue->asyncAfter(portPoll, [this, run, port, deadline] { awaitListening(run, port, deadline); });
}

void ProxySupervisor::launchedEnded(std::uint64_t run, int status)
{
    // Done for the end of any run, before the run number is compared, because children being
    // stopped have already left m_process.
    std::erase_if(m_stoppingLaunched, [](const auto &process) { return !process->isRunning(); });
    if (!m_process || run != m_run || m_process->isRunning())
        return;
    // Read before the reset below, which may destroy the tail together with the process.
    const std::optional<QString> line = m_process->errorTail().lastLine();
    m_process.reset();
    removePidFile();
    if (m_current.kind() == State::Kind::stopped)
        return;
    // The last line of the error output is preferred; with none, a status of 1 gives "exited with
    // status 1". No reconcile follows, so a proxy that fails at once is not restarted in a loop.
    publish(State::failed(line.value_or(QCoreApplication::translate("ProxySupervisor", "exited with status ")
                                        + QString::number(status))));
}

void ProxySupervisor::stopOwned(std::chrono::milliseconds waiting)
{
    cancelDelayed(m_pendingStop);
    cancelDelayed(m_awaitCheck);
    publish(State::stopped());
    if (m_process) {
        // m_process is emptied before the signal goes out, so launchedEnded finds nothing current
        // and does not show a requested stop as a failure.
        stopLaunched(std::exchange(m_process, nullptr), waiting);
        removePidFile();
    } else if (m_recovered) {
        cancelDelayed(m_recoveredCheck);
        stopForeign(std::exchange(m_recovered, nullptr), waiting);
        removePidFile();
    }
}

void ProxySupervisor::stopLaunched(std::shared_ptr<ProxyProcess> process, std::chrono::milliseconds waiting)
{
    process->terminate();
    if (waiting > 0ms) {
        process->wait(waiting);
        m_stoppingLaunched.push_back(std::move(process)); // until its watcher has reaped it
        return;
    }
    const std::weak_ptr<ProxyProcess> stopping = process;
    m_stoppingLaunched.push_back(std::move(process));
    // If the child ended in time, launchedEnded has dropped it and the weak pointer is empty; else
    // it is killed now, without having blocked the queue meanwhile.
    m_queue->asyncAfter(m_options.stopWait, [stopping] {
        if (const auto running = stopping.lock(); running && running->isRunning())
            running->wait(0ms);
    });
}

void ProxySupervisor::stopForeign(std::shared_ptr<ProxyForeignProcess> process, std::chrono::milliseconds waiting)
{
    if (!process->terminate())
        return; // it is no longer the configured program, or gone
    if (waiting > 0ms) {
        process->wait(waiting);
        return;
    }
    m_stoppingForeign.push_back(process);
    // Holds the process strongly, unlike stopLaunched: no end notice comes for a process that is
    // not our child, so this task itself takes it off the list.
    m_queue->asyncAfter(m_options.stopWait, [this, process] {
        process->wait(0ms);
        std::erase(m_stoppingForeign, process);
    });
}

void ProxySupervisor::forceStopAdopted(const Settings &settings)
{
    const int port = settings.configuration.port();
    const std::optional<QString> executable = settings.configuration.runnableExecutable();
    const std::optional<pid_t> listener = m_options.listenerPID(port);
    auto process = listener && executable ? std::make_shared<ProxyForeignProcess>(*listener, *executable, m_options.isRunningExecutable)
                                          : nullptr;
    // Adoption looked at the port alone. Before a signal is sent, the listener must prove to run
    // the configured executable.
    if (!process || !process->runsExecutable()) {
        publish(State::failed(QCoreApplication::translate("ProxySupervisor",
                                                          "Port %1 is held by another program; not stopped")
                                  .arg(port)));
        return;
    }
    // Set after the check, so a refusal leaves the user's wishes as they were.
    m_stoppedByUser = true;
    m_startedByUser = false;
    cancelDelayed(m_adoptedCheck);
    publish(State::stopped());
    stopForeign(std::move(process), 0ms);
}

void ProxySupervisor::toggle()
{
    // After a start time-out the state says failed while the child may still be ending. A toggle
    // then means stop, as ensureRunning would start nothing beside it.
    const bool ownedStillRuns = m_current.kind() == State::Kind::failed && m_process && m_process->isRunning();
    if (runsOrStarts(m_current) || ownedStillRuns) {
        m_stoppedByUser = true;
        m_startedByUser = false;
        stopOwned(0ms);
        return;
    }
    if (m_current.kind() == State::Kind::running) {
        if (m_settings)
            forceStopAdopted(m_settings());
        return;
    }
    m_stoppedByUser = false;
    // Remembered even before activate, whose first reconcile then starts the proxy.
    m_startedByUser = true;
    if (m_settings)
        ensureRunning(m_settings());
}

void ProxySupervisor::recoverOrphan(const Settings &settings)
{
    // Once only: a later activation must not take our own child for an earlier run's.
    if (!m_options.pidFile || m_process || m_recovered || !QFileInfo::exists(*m_options.pidFile))
        return;
    const std::optional<pid_t> pid = ProxyPidFile::read(*m_options.pidFile);
    const std::optional<QString> executable = settings.configuration.runnableExecutable();
    auto process = pid && executable ? std::make_shared<ProxyForeignProcess>(*pid, *executable, m_options.isRunningExecutable)
                                     : nullptr;
    // A process id alone proves nothing, as the system may have given the number to another
    // program; a file that leads nowhere is removed.
    if (!process || !process->runsExecutable()) {
        removePidFile();
        return;
    }
    m_recovered = std::move(process);
    publish(State::running(true));
    watchRecovered();
}

void ProxySupervisor::watchRecovered()
{
    m_recoveredCheck = m_queue->asyncAfter(recoveredRecheck, [this] {
        m_recoveredCheck.reset();
        if (!m_recovered)
            return;
        if (m_recovered->isRunning()) {
            watchRecovered();
            return;
        }
        m_recovered.reset();
        removePidFile();
        // Shown as stopped, not failed, since the exit status of a process that is not our child
        // is unknown. The reconcile after it starts a new one if still wanted.
        publish(State::stopped());
        reconcile();
    });
}

void ProxySupervisor::watchAdopted(int port)
{
    // ensureRunning comes here at each decision while the port is held, so the earlier check is
    // cancelled to keep a single chain.
    cancelDelayed(m_adoptedCheck);
    m_adoptedCheck = m_queue->asyncAfter(m_options.adoptedRecheck, [this, port] {
        m_adoptedCheck.reset();
        // The state has moved on, through a stop or a refusal, and the chain ends here.
        if (m_current != State::running(false))
            return;
        if (ProxyProbes::isListening(port)) {
            watchAdopted(port);
            return;
        }
        publish(State::stopped());
        reconcile();
    });
}

void ProxySupervisor::cancelDelayed(std::optional<std::uint64_t> &delayed)
{
    if (delayed)
        m_queue->cancel(*delayed);
    delayed.reset();
}

void ProxySupervisor::removePidFile() const
{
    if (m_options.pidFile)
        ProxyPidFile::remove(*m_options.pidFile);
}

void ProxySupervisor::publish(const State &state)
{
    m_current = state;
    // Queued to this object, so that nothing arrives once it is gone.
    QMetaObject::invokeMethod(
        this,
        [this, state] {
            // Compared on arrival, because m_state belongs to the main thread; adopting the same
            // proxy again thus emits nothing.
            if (m_state == state)
                return;
            m_state = state;
            emit stateChanged(state);
        },
        Qt::QueuedConnection);
}
