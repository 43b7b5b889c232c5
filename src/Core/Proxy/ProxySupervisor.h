#pragma once

#include "Core/Proxy/ProxyConfiguration.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <functional>

#include <memory>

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

    // Made on first use, on the main thread.
    static ProxySupervisor &shared();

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
    ProxySupervisor();
    void reconcile();

    State m_state = State::stopped();
    std::unique_ptr<SerialQueue> m_queue;
    // Touched on the queue only.
    std::function<Settings()> m_settings;
    QSet<const QObject *> m_shells;
    bool m_startedByUser = false;
    bool m_stoppedByUser = false;
};
