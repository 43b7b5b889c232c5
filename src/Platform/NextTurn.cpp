#include "Platform/NextTurn.h"

#include "Platform/MainThread.h"

NextTurn::NextTurn(QObject *owner, std::function<void()> action)
    : m_owner(owner)
    , m_action(std::move(action))
{
}

void NextTurn::request()
{
    if (m_pending || !m_owner)
        return;
    m_pending = true;
    // The owner holds this object, so while the owner lives so does it.
    MainThread::post([owner = m_owner, self = this] {
        if (!owner)
            return;
        self->m_pending = false;
        self->m_action();
    });
}
