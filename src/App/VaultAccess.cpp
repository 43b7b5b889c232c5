/*
 * Ties the shared vault controller to a window host that the running access makes on the first
 * request and owns.
 */
#include "App/VaultAccess.h"

#include "Core/Vault/VaultController.h"
#include "Views/Vault/VaultWindowHost.h"

namespace {

VaultAccess *running = nullptr;

} // namespace

VaultAccess::VaultAccess(std::function<void()> openEditorWindow) : m_openEditorWindow(std::move(openEditorWindow))
{
    running = this;
}

VaultAccess::~VaultAccess()
{
    if (running == this)
        running = nullptr;
    // The controller holds a plain pointer to the host, so it is cleared here, before `m_host` is
    // destroyed with the members.
    if (m_host)
        VaultController::shared().setHost(nullptr);
}

VaultController &VaultAccess::controller()
{
    VaultController &vault = VaultController::shared();
    if (running && !running->m_host) {
        running->m_host = std::make_unique<VaultWindowHost>(vault, running->m_openEditorWindow);
        vault.setHost(running->m_host.get());
    }
    return vault;
}

void VaultAccess::show()
{
    controller().show();
}

void VaultAccess::open(const QUrl &file)
{
    controller().openFile(file);
}
