#pragma once

#include <QUrl>

#include <functional>
#include <memory>

class VaultController;
class VaultWindowHost;

// The application's way to the vault: while one of these lives, the shared controller's window
// is this one's, and the controller is made only when the vault is first asked for, so a run
// that never opens it connects to no bus for it. Main thread only.
class VaultAccess {
public:
    // `openEditorWindow`: what the vault window's "New Editor Window" runs.
    explicit VaultAccess(std::function<void()> openEditorWindow);
    ~VaultAccess();
    VaultAccess(const VaultAccess &) = delete;
    VaultAccess &operator=(const VaultAccess &) = delete;

    // The shared controller, with the running access's window installed.
    static VaultController &controller();
    // Brings the vault window forward, making it the first time.
    static void show();
    // A vault file the person opened: the window, then the file, locked.
    static void open(const QUrl &file);

private:
    std::function<void()> m_openEditorWindow;
    std::unique_ptr<VaultWindowHost> m_host;
};
