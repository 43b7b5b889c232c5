#pragma once

#include "Core/Agent/AgentTriggerQueue.h"
#include "Core/Agent/AgentTriggerRequest.h"
#include "Core/Agent/AgentTriggerSettings.h"
#include "Core/Agent/AgentTrust.h"
#include "Core/Window/WindowScope.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QTimer;
class UserDefaults;

// One window's self-started turns: its switches, its choice to start the agent with the window
// and its trust override, kept in the user defaults under the window's keys (a window without
// keys of its own follows the main window's), and the queue of file events with the clock that
// polls it once a second while the agent is alive and some switch is on. Main thread only.
class AgentTriggers : public QObject {
    Q_OBJECT

public:
    using Clock = AgentTriggerQueue::Clock;

    // The five base keys, in the order they are written and removed.
    static const QStringList &baseKeys();
    // The stored form of "no override".
    static QString followApp() { return QStringLiteral("followApp"); }

    AgentTriggers(const WindowScope &scope, UserDefaults &defaults, QObject *parent = nullptr);
    ~AgentTriggers() override;

    bool onSave() const { return m_settings.onSave; }
    bool onOpen() const { return m_settings.onOpen; }
    int intervalMinutes() const { return m_settings.intervalMinutes; }
    bool autostart() const { return m_autostart; }
    std::optional<AgentTrust> trustOverride() const { return m_trustOverride; }
    AgentTriggerSettings settings() const { return m_settings; }

    // Each change stores all five of the window's keys.
    void setOnSave(bool on);
    void setOnOpen(bool on);
    void setIntervalMinutes(int minutes);
    void setAutostart(bool on);
    void setTrustOverride(std::optional<AgentTrust> trust);

    // Starts a turn; set by the conversation.
    std::function<void(const AgentTriggerRequest &)> fire;
    // Whether the conversation can take a turn now.
    std::function<bool()> isIdle = [] { return false; };
    // A text that changes whenever the window's documents change.
    std::function<QString()> fingerprint = [] { return QString(); };
    // The shown name of the window's active document.
    std::function<std::optional<QString>()> activeFile = [] { return std::optional<QString>(); };
    // Where the time comes from; tests set their own.
    std::function<Clock::time_point()> now = [] { return Clock::now(); };

    // A saved or opened file, noted only while the agent is alive.
    void noteFile(AgentTrigger trigger, const QString &shownName);

    // The agent became alive, stopped (or waits for sign-in, or failed), or a turn of any kind
    // began: the timed check-in counts from the last of these.
    void agentStarted();
    void agentStopped();
    void turnBegan();
    bool isAgentRunning() const { return m_agentRunning; }

    // One tick of the clock: fires the turn that is due, if any.
    void pulse();
    bool isClockRunning() const;

    // Removes this window's own keys; the main window's stay, and so do its own when this is it.
    void discardPersisted();

    const AgentTriggerQueue &queue() const { return m_queue; }

signals:
    void changed();

private:
    void load();
    void settingChanged();
    void persist();
    void updateClock();
    QVariant stored(const QString &base) const;

    UserDefaults &m_defaults;
    const WindowScope m_scope;
    AgentTriggerSettings m_settings;
    bool m_autostart = false;
    std::optional<AgentTrust> m_trustOverride;
    AgentTriggerQueue m_queue;
    QTimer *m_timer = nullptr;
    bool m_agentRunning = false;
};
