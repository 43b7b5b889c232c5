#pragma once

#include "Core/EditorTools/EditorContextTools.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <expected>
#include <functional>
#include <optional>
#include <sys/types.h>

// The request layer of the editor-tools server: one JSON-RPC 2.0 line of the Model Context
// Protocol in, at most one line out. It answers "initialize", "ping", "tools/list" and
// "tools/call" and keeps no state between lines: "initialize" is not required first, and the
// protocol revision it agrees is not remembered. Its fields never change after it is made, so
// any thread may use it.
class MCPService {
public:
    // One reply line without its newline; none when nothing is to be sent back.
    using Reply = std::optional<QByteArray>;
    using Completion = std::function<void(Reply reply)>;
    using ToolResult = std::expected<QJsonObject, EditorContextTools::Failure>;
    // Runs the named tool with its arguments for the client process `caller` (−1 when not
    // known) and calls the completion once with the result, maybe later and on another thread.
    using Evaluate = std::function<void(const QString &name, const QJsonObject &arguments, pid_t caller,
                                        std::function<void(ToolResult result)> completion)>;

    // The revision answered when the client asks for none of these.
    static const QString &defaultProtocolVersion();
    static const QStringList &supportedProtocolVersions();
    // The program's version, which "serverInfo" reports.
    static QString bundleVersion();

    MCPService(QList<EditorContextTools::Tool> tools, Evaluate evaluate, QString serverVersion);

    // Answers one request line. The completion runs exactly once: before this returns for every
    // line but a well-formed "tools/call", and from the tool's completion for that one.
    void handle(const QByteArray &line, const Completion &completion, pid_t caller = -1) const;

private:
    QJsonObject initializeResult(const QJsonObject &params) const;
    void call(const QJsonObject &params, const std::optional<QJsonValue> &id, pid_t caller,
              const Completion &completion) const;

    const QList<EditorContextTools::Tool> m_tools;
    const Evaluate m_evaluate;
    const QString m_serverVersion;
    // What "tools/list" answers, made once.
    const QJsonObject m_toolList;
};
