#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

// Runs an action once edits have paused for `quietMs`. With a `maxWaitMs`, a burst of edits
// that never pauses still runs it at the latest that long after the burst's first edit, so a
// file that is rewritten every second or an agent that types without stopping cannot postpone
// the action for ever. The clock and the timer can be replaced so a test can step through time.
class TextChangeDebounce : public QObject {
    Q_OBJECT

public:
    // Milliseconds on a steady clock.
    using Clock = std::function<qint64()>;
    // Asks for `fire()` to run after the given delay, replacing an earlier request; a negative
    // delay cancels it.
    using Arm = std::function<void(qint64 delayMs)>;

    TextChangeDebounce(qint64 quietMs, qint64 maxWaitMs, std::function<void()> action, QObject *parent = nullptr);

    // For tests: time comes from `clock` and `arm` stands in for the timer.
    void replaceTime(Clock clock, Arm arm);

    // An edit happened now.
    void poke();
    // The delay is over: runs the action and ends the burst.
    void fire();
    // Forgets a pending run.
    void cancel();

    bool isPending() const { return m_burstStart >= 0; }

private:
    const qint64 m_quietMs;
    const qint64 m_maxWaitMs;
    std::function<void()> m_action;
    QTimer m_timer;
    Clock m_clock;
    Arm m_arm;
    qint64 m_burstStart = -1;
    // The moment the timer was last asked for, on the clock; -1 when none is pending.
    qint64 m_armedDue = -1;
    // When the running timer ends, on the clock.
    qint64 m_timerDue = -1;
};
