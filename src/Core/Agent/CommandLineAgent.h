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
// The command line a dock terminal's shell runs: "codex"; "claude", with the window's
// editor-tools configuration single-quoted as one argument when there is a socket.
QString invocation(CommandLineAgent agent, const std::optional<QString> &socketPath);

} // namespace CommandLineAgents
