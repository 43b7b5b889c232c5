/*
 * Converts a command-line agent to its name and back, and builds the shell command that starts it.
 * Reading a name goes through rawValue(), so both directions share one spelling.
 */
#include "Core/Agent/CommandLineAgent.h"

#include "Core/Agent/AgentStream.h"
#include "Core/Agent/ShellWord.h"

namespace CommandLineAgents {

QString rawValue(CommandLineAgent agent)
{
    return agent == CommandLineAgent::claude ? QStringLiteral("claude") : QStringLiteral("codex");
}

std::optional<CommandLineAgent> fromRawValue(const QString &raw)
{
    for (CommandLineAgent agent : {CommandLineAgent::claude, CommandLineAgent::codex})
        if (rawValue(agent) == raw)
            return agent;
    return std::nullopt;
}

QString invocation(CommandLineAgent agent, const std::optional<QString> &socketPath)
{
    if (agent == CommandLineAgent::codex)
        return QStringLiteral("codex");
    // An empty path counts as no socket and leaves out the configuration argument.
    if (!socketPath || socketPath->isEmpty())
        return QStringLiteral("claude");
    return QStringLiteral("claude --mcp-config ") + ShellWord::quoted(AgentStream::mcpConfiguration(*socketPath));
}

} // namespace CommandLineAgents
