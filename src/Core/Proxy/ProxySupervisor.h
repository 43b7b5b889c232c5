#pragma once

#include "Core/Proxy/ProxyConfiguration.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <sys/types.h>

class ProxyForeignProcess;
class ProxyProcess;
class SerialQueue;

// The one supervisor of the outside model-proxy program. Its decisions run on its own serial
// queue; the state it publishes changes on the main thread only.
class ProxySupervisor : public QObject {
    Q_OBJECT

public:
    // What the user is shown of the proxy.
    class State {
    public:
        enum class Kind { running, failed, stopped, starting, notInstalled };

        static State running(bool owned) { return State(Kind::running, owned, QString()); }
        static State failed(const QString &message) { return State(Kind::failed, false, message); }
        static State stopped() { return State(Kind::stopped, false, QString()); }
        static State starting() { return State(Kind::starting, false, QString()); }
        static State notInstalled() { return State(Kind::notInstalled, false, QString()); }

        Kind kind() const { return m_kind; }
        // For `running`: false when the proxy in use was started outside the program.
        bool owned() const { return m_owned; }
        // For `failed`: why.
        const QString &message() const { return m_message; }

        bool operator==(const State &) const = default;

    private:
        State(Kind kind, bool owned, QString message)
            : m_kind(kind), m_owned(owned), m_message(std::move(message))
        {
        }

        Kind m_kind;
        bool m_owned;
        QString m_message;
    };

    // What the supervisor works from, read afresh from the preferences at every decision.
    struct Settings {
        // Run the proxy while any terminal's shell runs.
        bool followsTerminals = false;
        ProxyConfiguration configuration;

        bool operator==(const Settings &) const = default;
    };

    // The waits and the probes of the system it works with; the defaults are the program's.
    struct Options {
        // From the moment the proxy is no longer wanted until the one we started is stopped.
        std::chrono::milliseconds gracePeriod{10'000};
        // How long a started proxy may take to accept connections.
        std::chrono::milliseconds startTimeout{8'000};
        // From SIGTERM to SIGKILL, at every stop.
        std::chrono::milliseconds stopWait{3'000};
        // Between two looks at the port of a proxy started outside the program.
        std::chrono::milliseconds adoptedRecheck{5'000};
        // Where a later run finds the proxy this one started; none for no such file.
        std::optional<QString> pidFile;
        std::function<bool(pid_t, const QString &executable)> isRunningExecutable;
        std::function<std::optional<pid_t>(int port)> listenerPID;
    };

    // The program's options, with the process-id file in the program's own folder.
    static Options defaultOptions();

    // Made on first use, on the main thread.
    static ProxySupervisor &shared();

    // A supervisor of its own, for tests; the program has only `shared()`.
    explicit ProxySupervisor(Options options);

    ~ProxySupervisor() override;

    State state() const { return m_state; }

    // Queues a fresh reconciliation of the proxy with the current settings and returns at once.
    // Until the supervisor has been given its settings it has nothing to reconcile with.
    void reconsider();
    // Gives the supervisor the settings it decides from (read afresh at each decision) and
    // queues a first decision. Called at start-up.
    void activate(std::function<Settings()> settings);
    // At quitting: forgets the settings and stops a proxy the supervisor started itself, on
    // its own queue; returns once that is done.
    void shutDown();

    // The user's start or stop, by the state now: a running or starting proxy stops and stays
    // stopped while terminals run; any other starts and stays wanted. Queued; returns at once.
    void toggleByUser();
    // A terminal's shell started (`running`) or ended; `owner` is the session that runs it and
    // only its identity is kept. Queued like every decision, and returns at once.
    void noteShell(const QObject *owner, bool running);
    // How many owners have a running shell once everything queued so far is done.
    qsizetype runningShellCount();

signals:
    void stateChanged(const ProxySupervisor::State &state);

private:
    // All of these run on the queue.
    bool isWanted(const Settings &settings) const;
    bool ownsLiveProxy() const;
    void reconcile();
    void ensureRunning(const Settings &settings);
    void spawn(const ProxyConfiguration &configuration, int port);
    void awaitListening(std::uint64_t run, int port, std::chrono::steady_clock::time_point deadline);
    void launchedEnded(std::uint64_t run, int status);
    void stopOwned(std::chrono::milliseconds waiting);
    void forceStopAdopted(const Settings &settings);
    void toggle();
    void recoverOrphan(const Settings &settings);
    void watchRecovered();
    void watchAdopted(int port);
    // SIGTERM, then SIGKILL after the stop wait unless it ended: right away, the caller waiting,
    // when `waiting` is above zero, else later on the queue.
    void stopForeign(std::shared_ptr<ProxyForeignProcess> process, std::chrono::milliseconds waiting);
    void stopLaunched(std::shared_ptr<ProxyProcess> process, std::chrono::milliseconds waiting);
    void cancelDelayed(std::optional<std::uint64_t> &delayed);
    void removePidFile() const;
    void publish(const State &state);

    const Options m_options;
    State m_state = State::stopped();
    // Touched on the queue only.
    std::function<Settings()> m_settings;
    QSet<const QObject *> m_shells;
    bool m_startedByUser = false;
    bool m_stoppedByUser = false;
    State m_current = State::stopped();
    std::shared_ptr<ProxyProcess> m_process;
    std::uint64_t m_run = 0;
    // Asked to stop, and kept until reaped (ours) or seen gone (others'), so that one that
    // ignores SIGTERM is killed, at the latest when the program quits.
    std::vector<std::shared_ptr<ProxyProcess>> m_stoppingLaunched;
    std::vector<std::shared_ptr<ProxyForeignProcess>> m_stoppingForeign;
    std::shared_ptr<ProxyForeignProcess> m_recovered;
    std::optional<std::uint64_t> m_pendingStop;
    std::optional<std::uint64_t> m_awaitCheck;
    std::optional<std::uint64_t> m_recoveredCheck;
    std::optional<std::uint64_t> m_adoptedCheck;
    // Last, so that it ends first: whatever is still queued runs while the rest is there.
    std::unique_ptr<SerialQueue> m_queue;
};
