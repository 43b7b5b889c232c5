#include "Core/EditorTools/EditorPermissionTool.h"

#include "Core/Agent/AgentStream.h"
#include "Core/Agent/ClaudeConversation.h"
#include "Core/EditorTools/EditorEditingTools.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/ProcessSpawn.h"

namespace {

QJsonObject denial(const QString &message)
{
    return {{QStringLiteral("behavior"), QStringLiteral("deny")}, {QStringLiteral("message"), message}};
}

std::optional<QString> textOf(const QJsonObject &object, QStringView key)
{
    const QJsonValue value = object.value(key);
    return value.isString() ? std::optional(value.toString()) : std::nullopt;
}

// Only the agent the panel started, through the `nc` it runs for the editor tools, may ask:
// the fixed command line of that bridge carries no secret, so the caller's ancestry is what
// tells it apart from an agent in a terminal or any other local process.
bool isThePanelsAgent(pid_t caller, Workspace &workspace)
{
    if (!workspace.agentState().isAlive() || !workspace.didLoadAgent())
        return false;
    const pid_t agent = workspace.agent().session().pid();
    return agent > 0 && ProcessSpawn::descendsFrom(caller, agent);
}

} // namespace

namespace EditorPermissionTool {

const QString &name()
{
    static const QString text = QStringLiteral("request_permission");
    return text;
}

const QString &refusal()
{
    static const QString text =
        QStringLiteral("Halvenor answers permission requests only for the agent in its own panel.");
    return text;
}

void request(const QJsonObject &arguments, pid_t caller, Workspace &workspace, Answer answer)
{
    const QString tool = textOf(arguments, u"tool_name").value_or(QStringLiteral("a tool"));
    const QJsonValue inputValue = arguments.value(u"input");
    const QJsonObject input = inputValue.isObject() ? inputValue.toObject() : QJsonObject();
    if (!isThePanelsAgent(caller, workspace))
        return answer(denial(refusal()));

    AgentApprovalRequest question;
    question.toolName = tool;
    question.summary = AgentStream::summarise(input);
    question.target = textOf(input, u"tab");
    if (!question.target)
        question.target = textOf(input, u"path");
    question.patch = EditorContextTools::proposedPatch(tool, input, workspace);
    workspace.agent().requestApproval(question, [input, answer](const AgentApprovalDecision &decision) {
        if (decision.allows())
            answer({{QStringLiteral("behavior"), QStringLiteral("allow")}, {QStringLiteral("updatedInput"), input}});
        else
            answer(denial(*decision.denial));
    });
}

} // namespace EditorPermissionTool
