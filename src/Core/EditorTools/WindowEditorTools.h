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
    // Whether the window offers its tools. The window's switch decides; until it is set they
    // are on, as the switch is by default.
    bool isEnabled() const { return true; }
    // None while the tools are off (nothing is made then) or when the server cannot listen
    // (the switch reports why); otherwise the path listened on, binding it now if need be. The
    // first bind is announced as a change of the window on the next turn of the main loop, so
    // that what shows the tools' state looks again.
    std::optional<QString> socketPath();

private:
    Workspace &m_workspace;
    std::unique_ptr<EditorContextServer> m_server;
};
