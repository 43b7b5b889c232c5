/*
 * Reads and stores a window's editor-tools switch and starts or stops the server behind it. The
 * server object is created by the first call that needs it and then kept, while the switch is read
 * from the defaults each time rather than cached.
 */
#include "Core/EditorTools/WindowEditorTools.h"

#include "Core/EditorTools/EditorContextServer.h"
#include "Core/Workspace/Workspace.h"

#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"

#include <QPointer>

WindowEditorTools::WindowEditorTools(Workspace &workspace) : m_workspace(workspace) {}

WindowEditorTools::~WindowEditorTools() = default;

EditorContextServer &WindowEditorTools::server()
{
    if (!m_server)
        m_server = std::make_unique<EditorContextServer>(m_workspace);
    return *m_server;
}

bool WindowEditorTools::isEnabled() const
{
    const UserDefaults &defaults = m_workspace.defaults();
    QVariant value = defaults.object(m_workspace.scope().key(enabledKey));
    if (!value.isValid())
        value = defaults.object(enabledKey);
    // A window value that is set but no Boolean, such as the text "false", does not fall back to
    // the plain key; it ends here as on.
    return value.typeId() == QMetaType::Bool ? value.toBool() : true;
}

std::optional<QString> WindowEditorTools::setEnabled(bool enabled)
{
    m_workspace.defaults().setBool(enabled, m_workspace.scope().key(enabledKey));
    EditorContextServer &tools = server();
    if (!enabled) {
        tools.stop();
        return std::nullopt;
    }
    if (tools.socketPath())
        return std::nullopt;
    const std::expected<QString, EditorContextServer::Failure> path = tools.start();
    return path ? std::nullopt : std::optional<QString>(path.error().message());
}

std::optional<QString> WindowEditorTools::socketPath()
{
    if (!isEnabled())
        return std::nullopt;
    EditorContextServer &tools = server();
    // Must be read before start(), after which a first bind could not be told from a repeat.
    const bool wasListening = tools.socketPath().has_value();
    const std::expected<QString, EditorContextServer::Failure> path = tools.start();
    if (!path)
        return std::nullopt;
    // The window may be gone by the time the posted turn runs, hence the QPointer and its test.
    if (!wasListening)
        MainThread::post([window = QPointer<Workspace>(&m_workspace)] {
            if (window)
                emit window->changed();
        });
    return *path;
}
