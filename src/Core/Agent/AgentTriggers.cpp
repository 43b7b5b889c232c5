/*
 * Connects one window's switches to the user defaults, the event queue and a one-second timer.
 * Every setter ends in `settingChanged`, which stores the values, passes the switches to the queue
 * and starts or stops the timer. While the agent runs, each tick makes `pulse` collect the
 * window's state through the callbacks, ask the queue what is due and hand a resulting request to
 * `fire`. `agentStarted` and `turnBegan` set the baseline for the timed check-in, and
 * `agentStopped` clears it.
 */
#include "Core/Agent/AgentTriggers.h"

#include "Platform/UserDefaults.h"

#include <QTimer>

namespace {

const QString onSaveKey = QStringLiteral("agentTriggerOnSave");
const QString onOpenKey = QStringLiteral("agentTriggerOnOpen");
const QString intervalKey = QStringLiteral("agentTriggerIntervalMinutes");
const QString autostartKey = QStringLiteral("agentAutostart");
const QString trustKey = QStringLiteral("agentTrustOverride");

constexpr int clockTickMs = 1000;

bool boolOr(const QVariant &value, bool fallback)
{
    // The type is tested first because `toBool` alone would also turn most non-empty texts into
    // true.
    return value.typeId() == QMetaType::Bool ? value.toBool() : fallback;
}

int integerOr(const QVariant &value, int fallback)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return int(value.toLongLong());
    // Texts and floating-point values end here, so a stored text "5" gives the fallback, not 5.
    default:
        return fallback;
    }
}

} // namespace

const QStringList &AgentTriggers::baseKeys()
{
    static const QStringList keys = {onSaveKey, onOpenKey, intervalKey, autostartKey, trustKey};
    return keys;
}

AgentTriggers::AgentTriggers(const WindowScope &scope, UserDefaults &defaults, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_scope(scope)
{
    load();
    // Copied directly rather than through `settingChanged`, so loading neither writes the defaults
    // nor emits `changed`.
    m_queue.settings = m_settings;
}

AgentTriggers::~AgentTriggers() = default;

// The window's own value, else the main window's, else the default; a value of another type is
// the default without looking further.
QVariant AgentTriggers::stored(const QString &base) const
{
    const QVariant own = m_defaults.object(m_scope.key(base));
    return own.isValid() ? own : m_defaults.object(base);
}

void AgentTriggers::load()
{
    m_settings.onSave = boolOr(stored(onSaveKey), false);
    m_settings.onOpen = boolOr(stored(onOpenKey), false);
    m_settings.intervalMinutes = integerOr(stored(intervalKey), 0);
    m_autostart = boolOr(stored(autostartKey), false);
    const QVariant trust = stored(trustKey);
    // The stored `followApp()` text matches no trust case and so reads back as no override.
    m_trustOverride = trust.typeId() == QMetaType::QString ? AgentTrusts::fromRawValue(trust.toString()) : std::nullopt;
}

void AgentTriggers::setOnSave(bool on)
{
    m_settings.onSave = on;
    settingChanged();
}

void AgentTriggers::setOnOpen(bool on)
{
    m_settings.onOpen = on;
    settingChanged();
}

void AgentTriggers::setIntervalMinutes(int minutes)
{
    m_settings.intervalMinutes = minutes;
    settingChanged();
}

void AgentTriggers::setAutostart(bool on)
{
    m_autostart = on;
    settingChanged();
}

void AgentTriggers::setTrustOverride(std::optional<AgentTrust> trust)
{
    m_trustOverride = trust;
    settingChanged();
}

void AgentTriggers::settingChanged()
{
    persist();
    m_queue.settings = m_settings;
    // `allows` reads the queue's own copy of the switches, so that copy must be updated first.
    // `due` does not look at the save and open switches again, so an event that is no longer
    // wanted has to be dropped here.
    if (m_queue.pending && !m_queue.allows(m_queue.pending->trigger))
        m_queue.pending.reset();
    updateClock();
    emit changed();
}

void AgentTriggers::persist()
{
    m_defaults.setBool(m_settings.onSave, m_scope.key(onSaveKey));
    m_defaults.setBool(m_settings.onOpen, m_scope.key(onOpenKey));
    m_defaults.setInteger(m_settings.intervalMinutes, m_scope.key(intervalKey));
    m_defaults.setBool(m_autostart, m_scope.key(autostartKey));
    // "No override" is written as a text because a missing window key would make `stored` return
    // the main window's override instead.
    m_defaults.setString(m_trustOverride ? AgentTrusts::rawValue(*m_trustOverride) : followApp(), m_scope.key(trustKey));
}

void AgentTriggers::noteFile(AgentTrigger trigger, const QString &shownName)
{
    if (m_agentRunning)
        m_queue.note(trigger, shownName, now());
}

void AgentTriggers::agentStarted()
{
    m_agentRunning = true;
    m_queue.pending.reset();
    // The first check-in comes a full interval after the start, and only if the fingerprint
    // differs from the one taken here.
    m_queue.lastTurnAt = now();
    m_queue.lastFingerprint = fingerprint();
    updateClock();
}

void AgentTriggers::agentStopped()
{
    m_agentRunning = false;
    m_queue.pending.reset();
    m_queue.lastTurnAt.reset();
    m_queue.lastFingerprint.reset();
    updateClock();
}

void AgentTriggers::turnBegan()
{
    // A pending file event is kept, so it can still get its own turn once the conversation is
    // idle, unless it expires first.
    m_queue.lastTurnAt = now();
    m_queue.lastFingerprint = fingerprint();
}

void AgentTriggers::pulse()
{
    if (!m_agentRunning)
        return;
    const bool idle = isIdle();
    const QString print = fingerprint();
    const std::optional<QString> active = activeFile();
    const std::optional<AgentTriggerRequest> request = m_queue.due(now(), idle, print, active);
    // By now `due` has removed the event and moved the baseline, so the same request is not
    // offered twice.
    if (request && fire)
        fire(*request);
}

// The timer is this object's child: it goes with the window's triggers.
void AgentTriggers::updateClock()
{
    if (m_agentRunning && m_settings.anyOn()) {
        // A running timer is left alone, so changing a switch does not restart the current tick.
        if (m_timer)
            return;
        m_timer = new QTimer(this);
        m_timer->setInterval(clockTickMs);
        // Coarse timers may drift by a few percent, which does no harm because `due` compares time
        // points and counts no ticks.
        m_timer->setTimerType(Qt::CoarseTimer);
        connect(m_timer, &QTimer::timeout, this, &AgentTriggers::pulse);
        m_timer->start();
        return;
    }
    delete m_timer;
    m_timer = nullptr;
}

bool AgentTriggers::isClockRunning() const
{
    return m_timer != nullptr;
}

void AgentTriggers::discardPersisted()
{
    if (m_scope.suffix().isEmpty())
        return;
    for (const QString &base : baseKeys())
        m_defaults.removeObject(m_scope.key(base));
}
