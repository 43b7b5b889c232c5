#include "Core/Workspace/Workspace.h"

#include "Core/Window/WindowChrome.h"

void Workspace::toggleRightDock()
{
    // The dock's panels always begin with the agent's.
    if (!m_rightPanel)
        setRightPanel(SidebarPanel::agent());
    chrome().setShowRightDock(!chrome().showRightDock());
}
