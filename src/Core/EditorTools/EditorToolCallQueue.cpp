/*
 * Each enqueue posts one queued turn to the owner's event loop, and a call's Done posts another
 * while calls still wait, so a turn that finds a call running or the queue empty can return
 * without losing anything.
 */
#include "Core/EditorTools/EditorToolCallQueue.h"

#include <utility>

void EditorToolCallQueue::enqueue(std::function<void()> call)
{
    enqueueDeferred([call = std::move(call)](const Done &done) {
        call();
        done();
    });
}

void EditorToolCallQueue::enqueueDeferred(std::function<void(Done)> call)
{
    m_waiting.push_back(std::move(call));
    requestTurn();
}

void EditorToolCallQueue::requestTurn()
{
    if (m_owner)
        QMetaObject::invokeMethod(m_owner, [this] { runNext(); }, Qt::QueuedConnection);
}

void EditorToolCallQueue::runNext()
{
    // A turn taken inside a running call (its modal loop) leaves the next call for later.
    if (m_running || m_waiting.empty())
        return;
    std::function<void(Done)> call = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_running = true;
    // If call 3 says Done again while call 4 runs, 3 no longer matches m_serial and call 4 stays
    // marked as running.
    const quint64 serial = ++m_serial;
    QPointer<QObject> owner = m_owner;
    call([this, owner, serial] {
        if (!owner || serial != m_serial || !m_running)
            return;
        m_running = false;
        if (!m_waiting.empty())
            requestTurn();
    });
}
