#pragma once

#include <QObject>
#include <QTimer>

// Tells plug-in panels that a caret moved, at most once per `delay`: the first move schedules
// the notification, and moves until it is posted change nothing. Main thread only.
class PluginCaretSignal : public QObject {
    Q_OBJECT

public:
    static constexpr int delay = 200; // milliseconds

    static PluginCaretSignal &shared();

    // Schedules `pluginCaretDidMove` on the notification hub unless one is already scheduled.
    void caretMoved();
    bool isScheduled() const { return m_pending.isActive(); }

private:
    PluginCaretSignal();

    // One timer for every notification: typing moves the caret at every key, and a timer made
    // for each would be an object made, announced and deleted five times a second.
    QTimer m_pending;
};
