#pragma once

class Workspace;

// Starting a window's agent by itself when the window opens, as its settings say.
namespace AgentAutostart {

// The agent comes with its own subsystem; until then no window's agent starts by itself.
inline void startIfSetTo(Workspace &) {}

} // namespace AgentAutostart
