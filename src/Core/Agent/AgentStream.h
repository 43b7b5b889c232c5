#pragma once

#include <QString>

// What the agent is handed to reach the window: the MCP configuration that runs
// `/usr/bin/nc -U <socket>` as the agent's editor-tools server.
namespace AgentStream {

// {"mcpServers":{"halvenor":{"args":["-U",<socket>],"command":"/usr/bin/nc","type":"stdio"}}},
// without white space, keys sorted, slashes as they are.
QString mcpConfiguration(const QString &socketPath);

} // namespace AgentStream
