#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTest>

// Waits that end on an event rather than after a guessed time, so that a test on a busy machine
// waits longer instead of failing. The deadlines only stop a test that would otherwise hang.
namespace EventWaits {

// Long enough that only a real failure, never a slow machine, reaches it.
inline constexpr int deadlineMs = 30'000;

// Runs the event loop until every event posted before this call has been handled, and the
// events those posted in turn, `rounds` deep: queued calls, deferred deletes, and repaints,
// which a widget posts at low priority. Zero-time timers started by that work fire too, since
// the loop runs them alongside.
inline bool drainPostedEvents(int rounds = 3)
{
    // Posted at the lowest priority, so that it is handled after everything posted before it.
    class Marker : public QObject {
    public:
        bool reached = false;

    protected:
        bool event(QEvent *event) override
        {
            if (event->type() != QEvent::User)
                return QObject::event(event);
            reached = true;
            return true;
        }
    };
    for (int round = 0; round < rounds; ++round) {
        Marker marker;
        QCoreApplication::postEvent(&marker, new QEvent(QEvent::User), Qt::LowEventPriority);
        // A marker gone before its event is handled takes its posted event with it.
        if (!QTest::qWaitFor([&marker] { return marker.reached; }, deadlineMs))
            return false;
    }
    return true;
}

} // namespace EventWaits
