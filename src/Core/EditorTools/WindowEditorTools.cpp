#include "Core/EditorTools/WindowEditorTools.h"

#include "Core/EditorTools/EditorContextServer.h"
#include "Core/Workspace/Workspace.h"

#include "Platform/MainThread.h"

#include <QPointer>

WindowEditorTools::WindowEditorTools(Workspace &workspace) : m_workspace(workspace) {}

WindowEditorTools::~WindowEditorTools() = default;

EditorContextServer &WindowEditorTools::server()
{
    if (!m_server)
        m_server = std::make_unique<EditorContextServer>(m_workspace);
    return *m_server;
}

std::optional<QString> WindowEditorTools::socketPath()
{
    if (!isEnabled())
        return std::nullopt;
    EditorContextServer &tools = server();
    const bool wasListening = tools.socketPath().has_value();
    const std::expected<QString, EditorContextServer::Failure> path = tools.start();
    if (!path)
        return std::nullopt;
    if (!wasListening)
        MainThread::post([window = QPointer<Workspace>(&m_workspace)] {
            if (window)
                emit window->changed();
        });
    return *path;
}
