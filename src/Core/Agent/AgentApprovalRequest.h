#pragma once

#include <QString>
#include <QUuid>

#include <optional>

// A question of the agent to the person at the editor: may this tool of its run now. `patch`
// previews a buffer edit as a unified diff.
struct AgentApprovalRequest {
    QUuid id = QUuid::createUuid();
    // As the agent names it, an editor tool with its "mcp__halvenor__" prefix.
    QString toolName;
    // One line of the tool's input; may be empty.
    QString summary;
    // The tab or file the call names, when it names one.
    std::optional<QString> target;
    std::optional<QString> patch;

    friend bool operator==(const AgentApprovalRequest &, const AgentApprovalRequest &) = default;
};
