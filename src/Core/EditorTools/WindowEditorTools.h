#pragma once

#include <QString>

#include <memory>
#include <optional>

class EditorContextServer;
class Workspace;

// What a window holds of its editor tools: the server, made on first use, and the socket path
// that the window's agent and terminals are given, which binds the server on demand. Main
// thread only.
class WindowEditorTools {
public:
    explicit WindowEditorTools(Workspace &workspace);
    ~WindowEditorTools();

    EditorContextServer &server();
    // The window's switch, "editorToolsEnabled" with the window's suffix in its user defaults.
    // A window without a value of its own follows the plain key, the first window's; a value
    // that is no Boolean, or none at all, counts as on.
    bool isEnabled() const;
    // Stores the switch and binds or stops the server: none, or why it could not listen. A
    // server switched off keeps its path, and listens on it again when switched on.
    std::optional<QString> setEnabled(bool enabled);
    static inline const QString enabledKey = QStringLiteral("editorToolsEnabled");
    // None while the tools are off (nothing is made then) or when the server cannot listen
    // (the switch reports why); otherwise the path listened on, binding it now if need be. The
    // first bind is announced as a change of the window on the next turn of the main loop, so
    // that what shows the tools' state looks again.
    std::optional<QString> socketPath();

private:
    Workspace &m_workspace;
    std::unique_ptr<EditorContextServer> m_server;
};
