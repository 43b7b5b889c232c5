#include "Core/EditorTools/EditorToolCallQueue.h"

#include <utility>

void EditorToolCallQueue::enqueue(std::function<void()> call)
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
    std::function<void()> call = std::move(m_waiting.front());
    m_waiting.pop_front();
    m_running = true;
    struct Finished {
        bool &running;
        ~Finished() { running = false; }
    } finished{m_running};
    call();
    if (!m_waiting.empty())
        requestTurn();
}
