#pragma once

#include <QObject>
#include <QPointer>

#include <functional>

// An action run on a later turn of the main thread's event loop, once however often it was
// asked for before then: a burst of changes within one turn leads to one refresh. Bound to
// `owner`, which holds it: nothing runs once the owner is gone. Main thread only.
class NextTurn {
public:
    NextTurn(QObject *owner, std::function<void()> action);

    // Queues the action unless it is queued already.
    void request();
    bool isPending() const { return m_pending; }

private:
    QPointer<QObject> m_owner;
    std::function<void()> m_action;
    bool m_pending = false;
};
