#include "Core/EditorTools/MCPService.h"

#include "Platform/Json.h"

#include <algorithm>

namespace {

constexpr int parseErrorCode = -32700;
constexpr int invalidRequestCode = -32600;
constexpr int methodNotFoundCode = -32601;
constexpr int invalidParamsCode = -32602;

QString jsonRpcVersion()
{
    return QStringLiteral("2.0");
}

// Every reply carries the request's id as the client wrote it: texts as they were, and a whole
// number of up to 64 bits digit for digit. A number beyond 64 bits is read as a double, so it
// comes back as the nearest double, spelt in the fewest digits that read back as it.

// An error reply; its id is null when the request had none.
MCPService::Reply errorReply(const std::optional<QJsonValue> &id, int code, const QString &message)
{
    const QJsonObject reply{
        {QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("message"), message}}},
        {QStringLiteral("id"), id.value_or(QJsonValue::Null)},
        {QStringLiteral("jsonrpc"), jsonRpcVersion()},
    };
    return Json::writeCompact(reply);
}

// A result reply; none for a notification (no id, or a null one), which is never answered.
MCPService::Reply resultReply(const std::optional<QJsonValue> &id, const QJsonObject &result)
{
    if (!id || id->isNull())
        return std::nullopt;
    const QJsonObject reply{
        {QStringLiteral("id"), *id},
        {QStringLiteral("jsonrpc"), jsonRpcVersion()},
        {QStringLiteral("result"), result},
    };
    return Json::writeCompact(reply);
}

// A tool's result object as the reply to its call: an MCP tool result of one text block holding
// the object's JSON. The block's text goes in as the bytes it was written as: a tool's answer can
// be megabytes, which a text member of a QJsonObject would convert three times more. The members
// come in the order writeCompact sorts them into, as in every other reply.
MCPService::Reply toolReply(const std::optional<QJsonValue> &id, const QJsonObject &result, bool isError)
{
    if (!id || id->isNull())
        return std::nullopt;
    QByteArray reply = Json::writeCompact(QJsonObject{{QStringLiteral("id"), *id}, {QStringLiteral("jsonrpc"), jsonRpcVersion()}});
    reply.chop(1);
    reply += R"(,"result":{"content":[{"text":)";
    reply += Json::quotedUtf8(Json::writeCompact(result));
    reply += R"(,"type":"text"}],"isError":)";
    reply += isError ? "true" : "false";
    reply += "}}";
    return reply;
}

QJsonObject listedTools(const QList<EditorContextTools::Tool> &tools)
{
    QJsonArray listed;
    for (const EditorContextTools::Tool &tool : tools)
        listed.append(QJsonObject{
            {QStringLiteral("name"), tool.name},
            {QStringLiteral("description"), tool.description},
            {QStringLiteral("inputSchema"), tool.inputSchema},
        });
    return QJsonObject{{QStringLiteral("tools"), listed}};
}

std::optional<QJsonValue> requestMember(const QJsonObject &object, QStringView key)
{
    const auto found = object.constFind(key);
    return found == object.constEnd() ? std::nullopt : std::optional(found.value());
}

} // namespace

const QString &MCPService::defaultProtocolVersion()
{
    static const QString version = QStringLiteral("2025-06-18");
    return version;
}

const QStringList &MCPService::supportedProtocolVersions()
{
    static const QStringList versions{QStringLiteral("2024-11-05"), QStringLiteral("2025-03-26"),
                                      QStringLiteral("2025-06-18"), QStringLiteral("2025-11-25")};
    return versions;
}

QString MCPService::bundleVersion()
{
    return QStringLiteral(HALVENOR_VERSION);
}

MCPService::MCPService(QList<EditorContextTools::Tool> tools, Evaluate evaluate, QString serverVersion)
    : m_tools(std::move(tools)),
      m_evaluate(std::move(evaluate)),
      m_serverVersion(std::move(serverVersion)),
      m_toolList(listedTools(m_tools))
{
}

void MCPService::handle(const QByteArray &line, const Completion &completion, pid_t caller) const
{
    // Json::parse also refuses text that is not UTF-8. A batch (an array) is not taken.
    const std::expected<QJsonValue, JsonError> parsed = Json::parse(line);
    if (!parsed || !parsed->isObject())
        return completion(errorReply(QJsonValue(QJsonValue::Null), parseErrorCode, QStringLiteral("Parse error")));
    const QJsonObject request = parsed->toObject();
    const std::optional<QJsonValue> id = requestMember(request, u"id");
    const QJsonValue method = request.value(u"method");
    if (request.isEmpty() || !method.isString())
        return completion(errorReply(id, invalidRequestCode, QStringLiteral("Invalid request")));
    const QJsonValue paramsValue = request.value(u"params");
    const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject();

    const QString name = method.toString();
    if (name == u"initialize")
        return completion(resultReply(id, initializeResult(params)));
    if (name == u"ping")
        return completion(resultReply(id, QJsonObject()));
    if (name == u"tools/list")
        return completion(resultReply(id, m_toolList));
    if (name == u"tools/call")
        return call(params, id, caller, completion);
    // A notification (no id), such as the client's word that it has initialised, needs nothing.
    if (!id)
        return completion(std::nullopt);
    completion(errorReply(id, methodNotFoundCode, QStringLiteral("Method not found: ") + name));
}

QJsonObject MCPService::initializeResult(const QJsonObject &params) const
{
    const QJsonValue asked = params.value(u"protocolVersion");
    const bool supported = asked.isString() && supportedProtocolVersions().contains(asked.toString());
    return QJsonObject{
        {QStringLiteral("protocolVersion"), supported ? asked.toString() : defaultProtocolVersion()},
        {QStringLiteral("capabilities"),
         QJsonObject{{QStringLiteral("tools"), QJsonObject{{QStringLiteral("listChanged"), false}}}}},
        {QStringLiteral("serverInfo"),
         QJsonObject{{QStringLiteral("name"), QStringLiteral("halvenor")}, {QStringLiteral("version"), m_serverVersion}}},
    };
}

void MCPService::call(const QJsonObject &params, const std::optional<QJsonValue> &id, pid_t caller,
                      const Completion &completion) const
{
    // These two errors are sent even for a notification: the client asked for something that
    // cannot run at all.
    const QJsonValue nameValue = params.value(u"name");
    if (!nameValue.isString())
        return completion(errorReply(id, invalidParamsCode, QStringLiteral("Missing tool name")));
    const QString name = nameValue.toString();
    const bool known = std::any_of(m_tools.cbegin(), m_tools.cend(),
                                   [&name](const EditorContextTools::Tool &tool) { return tool.name == name; });
    if (!known)
        return completion(errorReply(id, invalidParamsCode, QStringLiteral("No such tool: ") + name));

    const QJsonValue arguments = params.value(u"arguments");
    m_evaluate(name, arguments.isObject() ? arguments.toObject() : QJsonObject(), caller,
               [id, completion](const ToolResult &result) {
                   if (result)
                       return completion(toolReply(id, *result, false));
                   const QJsonObject failure{{QStringLiteral("error"), result.error().message()}};
                   completion(toolReply(id, failure, true));
               });
}
