#pragma once

// The agent's hook script, bridge script and settings in the user's home.
namespace ClaudeCodeIntegration {

// At start-up: rewrites an installed hook script that differs from the current one only by
// the older spelling of its file variable. The scripts come with the agent; until then none
// is installed, and nothing is read or written.
inline void refreshOutdatedHookScript() {}

} // namespace ClaudeCodeIntegration
