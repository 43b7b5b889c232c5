#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

// The tool calls waiting for the main thread, run one at a time in the order they came. A call
// may wait in a modal question whose nested event loop would otherwise start the next call
// inside it; here the next one waits until the first has returned. One call a turn, so that the
// window's own events go on between them. Main thread only.
class EditorToolCallQueue {
public:
    // Nothing runs once `owner` is gone.
    explicit EditorToolCallQueue(QObject *owner) : m_owner(owner) {}

    // Runs `call` on a later turn, after every call queued before it has returned.
    void enqueue(std::function<void()> call);
    bool isRunning() const { return m_running; }
    qsizetype waiting() const { return qsizetype(m_waiting.size()); }

private:
    void requestTurn();
    void runNext();

    QPointer<QObject> m_owner;
    std::deque<std::function<void()>> m_waiting;
    bool m_running = false;
};
