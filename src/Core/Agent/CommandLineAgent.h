#pragma once

#include <QString>

#include <optional>

// A command-line agent that runs in a terminal of the right dock.
enum class CommandLineAgent {
    claude,
    codex,
};

namespace CommandLineAgents {

// "claude", "codex".
QString rawValue(CommandLineAgent agent);
std::optional<CommandLineAgent> fromRawValue(const QString &raw);

} // namespace CommandLineAgents
