/*
 * Times the events delivered on the application's own thread and logs the slow ones. The
 * constructor opens the log and starts the clock; without an open log, `notify` delivers events
 * untimed. Otherwise `notifyTimed` compares the current loop level with the one being timed, and
 * saves and restores that state around each delivery.
 */
#include "App/StallTimedApplication.h"

#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QThread>

#include <utility>

StallTimedApplication::StallTimedApplication(int &argc, char **argv) : QApplication(argc, argv)
{
    const QString path = qEnvironmentVariable("HALVENOR_STALL_LOG");
    if (path.isEmpty())
        return;
    auto log = std::make_unique<QFile>(path);
    if (!log->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text))
        return;
    m_log = std::move(log);
    m_clock.start();
}

StallTimedApplication::~StallTimedApplication() = default;

bool StallTimedApplication::notify(QObject *receiver, QEvent *event)
{
    // Events of other threads pass through here too and must not touch the timing members, which
    // have no lock.
    if (!m_log || QThread::currentThread() != thread())
        return QApplication::notify(receiver, event);
    return notifyTimed(receiver, event);
}

// Only the outermost event of each event loop is timed: the events it sends on are part of it.
bool StallTimedApplication::notifyTimed(QObject *receiver, QEvent *event)
{
    const int loopLevel = QThread::currentThread()->loopLevel();
    // While an event at level 1 is timed, one it sends directly is also at level 1 and passes
    // straight on. A dialog's loop raises the level to 2, so its events are timed on their own.
    if (loopLevel <= m_timedLoopLevel)
        return QApplication::notify(receiver, event);
    if (m_timedLoopLevel >= 0)
        m_ranNestedLoop = true;
    const int outerLoopLevel = std::exchange(m_timedLoopLevel, loopLevel);
    // The flag set just above belongs to the outer event: it is saved here and put back at the
    // end, so that event goes unreported.
    const bool outerRanNestedLoop = std::exchange(m_ranNestedLoop, false);
    // Read before the event: the receiver may delete itself while handling it.
    const char *receiverClass = receiver->metaObject()->className();
    const qint64 start = m_clock.nsecsElapsed();
    const bool handled = QApplication::notify(receiver, event);
    const qint64 microseconds = (m_clock.nsecsElapsed() - start) / 1000;
    if (!m_ranNestedLoop && microseconds >= reportedFromUs)
        record(microseconds, receiverClass, event->type());
    m_timedLoopLevel = outerLoopLevel;
    m_ranNestedLoop = outerRanNestedLoop;
    return handled;
}

void StallTimedApplication::record(qint64 microseconds, const char *receiverClass, QEvent::Type type)
{
    m_log->write(QStringLiteral("stall %1 %2 %3 %4\n")
                     .arg(QDateTime::currentMSecsSinceEpoch())
                     .arg(microseconds)
                     .arg(QLatin1StringView(receiverClass))
                     .arg(int(type))
                     .toLatin1());
    m_log->flush();
}
