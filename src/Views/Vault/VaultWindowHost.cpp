/*
 * Creates the vault window on the first present() and hands the controller's requests on to it.
 * Until then endEditing() and clearNoteEditor() do nothing and isFrontmost() is false.
 */
#include "Views/Vault/VaultWindowHost.h"

#include "Views/Vault/VaultNotesScreen.h"
#include "Views/Vault/VaultView.h"
#include "Views/Vault/VaultWindow.h"

#include <QApplication>

VaultWindowHost::VaultWindowHost(VaultController &vault, std::function<void()> openEditorWindow)
    : m_vault(vault), m_openEditorWindow(std::move(openEditorWindow))
{
}

// Defined here because unique_ptr needs the complete VaultWindow to delete it, and the header only
// declares the class.
VaultWindowHost::~VaultWindowHost() = default;

void VaultWindowHost::present()
{
    if (!m_window) {
        m_window = std::make_unique<VaultWindow>(m_vault, m_openEditorWindow);
        m_window->centre();
    }
    // show() alone would leave a minimised window minimised.
    if (m_window->isMinimized())
        m_window->showNormal();
    else
        m_window->show();
    m_window->raise();
    m_window->activateWindow();
}

void VaultWindowHost::endEditing()
{
    if (m_window)
        m_window->endEditing();
}

void VaultWindowHost::clearNoteEditor()
{
    if (m_window)
        m_window->view()->notesScreen()->clearNoteEditor();
}

bool VaultWindowHost::isFrontmost() const
{
    return m_window && QApplication::activeWindow() == m_window.get();
}
