/*
 * Lets a window close when its permit is empty or answers true.
 */
#include "Core/Workspace/WindowCloseGuard.h"

WindowCloseGuard::WindowCloseGuard(std::function<bool()> permit, QObject *parent)
    : QObject(parent), m_permit(std::move(permit))
{
}

bool WindowCloseGuard::windowShouldClose() const
{
    return !m_permit || m_permit();
}
