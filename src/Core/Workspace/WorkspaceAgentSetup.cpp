#include "Core/Workspace/Workspace.h"

#include "Core/Agent/ClaudeCodeSetup.h"
#include "Core/EditorTools/WindowEditorTools.h"

// The window's switch of its editor tools, and the set-up that lets a `claude` started by hand in
// one of its terminals reach them, which ClaudeCodeSetup does for the window.

// --- The switch -------------------------------------------------------------------------------

bool Workspace::editorToolsEnabled() const
{
    return m_editorTools->isEnabled();
}

void Workspace::setEditorToolsEnabled(bool enabled)
{
    editorToolsFailure = m_editorTools->setEnabled(enabled);
    emit changed();
}

// --- The set-up and its offer (ClaudeCodeSetup) ---------------------------------------------

bool Workspace::offersClaudeCodeSetup() const
{
    return m_claudeCodeSetup->offers();
}

void Workspace::setOffersClaudeCodeSetup(bool offers)
{
    m_claudeCodeSetup->setOffers(offers);
}

void Workspace::declineClaudeCodeSetup()
{
    m_claudeCodeSetup->decline();
}

void Workspace::setUpClaudeCodeIntegration()
{
    m_claudeCodeSetup->setUp();
}

void Workspace::refreshClaudeCodeSetupOffer()
{
    m_claudeCodeSetup->refreshOffer();
}
