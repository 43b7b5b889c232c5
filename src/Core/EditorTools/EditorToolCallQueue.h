#pragma once

#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>

// The tool calls waiting for the main thread, run one at a time in the order they came. A call
// may wait in a modal question whose nested event loop would otherwise start the next call
// inside it, or hand its work to a worker and finish on a later turn; here the next one waits
// until the first has said it is done. One call a turn, so that the window's own events go on
// between them. Main thread only.
class EditorToolCallQueue {
public:
    // Nothing runs once `owner` is gone.
    explicit EditorToolCallQueue(QObject *owner) : m_owner(owner) {}

    // Calls waiting past this many are refused by the server.
    static constexpr qsizetype waitingLimit = 256;
    // Said by a call when it is done, once.
    using Done = std::function<void()>;

    // Runs `call` on a later turn, after every call queued before it has returned.
    void enqueue(std::function<void()> call);
    // Runs `call` on a later turn, after every call queued before it is done; the next call
    // waits until this one calls its `Done`.
    void enqueueDeferred(std::function<void(Done)> call);
    bool isRunning() const { return m_running; }
    qsizetype waiting() const { return qsizetype(m_waiting.size()); }

private:
    void requestTurn();
    void runNext();

    QPointer<QObject> m_owner;
    std::deque<std::function<void(Done)>> m_waiting;
    // Counts calls run, so that a `Done` said twice, or late, ends nothing else.
    quint64 m_serial = 0;
    bool m_running = false;
};
