#include "Core/Workspace/TextChangeDebounce.h"

#include <QElapsedTimer>

#include <algorithm>

TextChangeDebounce::TextChangeDebounce(qint64 quietMs, qint64 maxWaitMs, std::function<void()> action,
                                       QObject *parent)
    : QObject(parent), m_quietMs(quietMs), m_maxWaitMs(maxWaitMs), m_action(std::move(action))
{
    m_timer.setSingleShot(true);
    m_timer.setTimerType(Qt::CoarseTimer);
    // Typing moves the end on every key. A running timer that would end sooner is left to
    // run, and on its end waits out the rest: one restart a burst rather than one a key.
    connect(&m_timer, &QTimer::timeout, this, [this] {
        const qint64 rest = m_armedDue - m_clock();
        if (rest > m_quietMs / 20) {
            m_timer.start(static_cast<int>(rest));
            m_timerDue = m_armedDue;
            return;
        }
        fire();
    });
    m_clock = [] {
        static QElapsedTimer steady = [] {
            QElapsedTimer started;
            started.start();
            return started;
        }();
        return steady.elapsed();
    };
    m_arm = [this](qint64 delayMs) {
        if (delayMs < 0) {
            m_timer.stop();
            return;
        }
        if (m_timer.isActive() && m_timerDue <= m_armedDue)
            return;
        m_timer.start(static_cast<int>(delayMs));
        m_timerDue = m_armedDue;
    };
}

void TextChangeDebounce::replaceTime(Clock clock, Arm arm)
{
    m_timer.stop();
    m_armedDue = -1;
    m_clock = std::move(clock);
    m_arm = std::move(arm);
}

void TextChangeDebounce::poke()
{
    const qint64 now = m_clock();
    if (m_burstStart < 0)
        m_burstStart = now;
    qint64 due = now + m_quietMs;
    if (m_maxWaitMs > 0)
        due = std::min(due, m_burstStart + m_maxWaitMs);
    // Within a burst held to its longest wait, every key asks for the same moment; asking the
    // timer again would only restart it.
    if (due == m_armedDue)
        return;
    m_armedDue = due;
    m_arm(std::max<qint64>(0, due - now));
}

void TextChangeDebounce::fire()
{
    m_burstStart = -1;
    m_armedDue = -1;
    if (m_action)
        m_action();
}

void TextChangeDebounce::cancel()
{
    m_burstStart = -1;
    m_armedDue = -1;
    m_arm(-1);
}
