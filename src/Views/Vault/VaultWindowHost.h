#pragma once

#include "Core/Vault/VaultHost.h"

#include <functional>
#include <memory>

class VaultController;
class VaultWindow;

// The vault's window as its controller asks for it: made at the first showing and kept, so
// that a program that never shows the vault pays nothing for it.
class VaultWindowHost : public VaultHost {
public:
    // `openEditorWindow`: what the window's "New Editor Window" runs.
    VaultWindowHost(VaultController &vault, std::function<void()> openEditorWindow);
    ~VaultWindowHost() override;

    void present() override;
    void endEditing() override;
    void clearNoteEditor() override;
    bool isFrontmost() const override;

    // None before the first showing.
    VaultWindow *window() const { return m_window.get(); }

private:
    VaultController &m_vault;
    std::function<void()> m_openEditorWindow;
    std::unique_ptr<VaultWindow> m_window;
};
