#include "Core/Agent/CommandLineAgent.h"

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

} // namespace CommandLineAgents
