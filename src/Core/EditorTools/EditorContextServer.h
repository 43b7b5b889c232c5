#pragma once

#include "Core/EditorTools/EditorContextServerError.h"
#include "Core/EditorTools/EditorContextTools.h"
#include "Core/EditorTools/EditorToolCallQueue.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <expected>
#include <memory>
#include <optional>

class EditorContextConnections;
class MCPService;
class QThread;
class Workspace;

// The editor-tools server of one window: a Model Context Protocol server on a Unix-domain
// socket in the user's private runtime folder, through which outside agents read and edit the
// window's tabs and terminals. Its socket work runs on a thread of its own; every tool call is
// carried to the main thread, run there against the window, and its reply carried back.
// Binding and stopping happen on the main thread.
class EditorContextServer : public QObject {
    Q_OBJECT

public:
    using Failure = EditorContextServerError;

    // The longest socket path, in UTF-8 bytes, that every system the program's agents run on takes.
    static constexpr qsizetype pathLimit = 103;
    static constexpr int backlog = 8;
    // Entries of the socket folder untouched for longer than this are left over from earlier runs.
    static constexpr qint64 staleAfterSeconds = 86'400;
    // The name of the server's thread, which does all its socket work.
    static QString threadName();

    // Made by the window on first use; binds nothing yet. The tools run through `bodies`.
    explicit EditorContextServer(Workspace &workspace,
                                 const EditorContextTools::Routes &bodies = EditorContextTools::routes(),
                                 QObject *parent = nullptr);
    // Stops, and ends the server's thread.
    ~EditorContextServer() override;

    // The path the server listens on, binding it first when it does not listen yet.
    [[nodiscard]] std::expected<QString, Failure> start();
    // Ends every client and the listening socket and removes the socket file. The path stays
    // reserved: the next `start` listens on it again, so agents told of it reach the window again.
    // Does nothing when the server does not listen.
    void stop();

    // The path listened on now, none while not listening.
    const std::optional<QString> &socketPath() const { return m_socketPath; }
    // The path of the first successful bind, kept across `stop`.
    const std::optional<QString> &reservedPath() const { return m_reservedPath; }

    // The folder "halvenor-mcp" in the user's runtime folder, made owner-only when missing. It must
    // be a folder of this user's and not a link: the sockets of every window live there.
    [[nodiscard]] static std::expected<QString, Failure> socketDirectory();

private:
    std::expected<QString, Failure> bind();
    void startThread();
    // The JSON-RPC layer's way to a tool: from the server's thread to the main thread and back.
    void evaluate(const QString &name, const QJsonObject &arguments, pid_t caller,
                  std::function<void(std::expected<QJsonObject, EditorContextTools::Failure>)> completion);
    // Removes what is left in the folder of servers that are gone, but never `keep`.
    static void sweepStaleSockets(const QString &folder, const std::optional<QString> &keep);

    QPointer<Workspace> m_workspace;
    const EditorContextTools::Routes m_bodies;
    // The bodies are the window's own, whose long tools answer from a worker.
    const bool m_runsWindowTools;
    std::shared_ptr<const MCPService> m_service;
    QThread *m_thread = nullptr;
    // Lives on `m_thread`.
    EditorContextConnections *m_connections = nullptr;
    EditorToolCallQueue m_toolCalls{this};
    std::optional<QString> m_socketPath;
    std::optional<QString> m_reservedPath;
};
