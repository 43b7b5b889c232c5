#pragma once

#include <QString>

#include <optional>

// The answer to an approval question: allow, or deny with the message the agent is given.
struct AgentApprovalDecision {
    // None allows.
    std::optional<QString> denial;

    static AgentApprovalDecision allow() { return {}; }
    static AgentApprovalDecision deny(const QString &message) { return {message}; }
    bool allows() const { return !denial.has_value(); }

    friend bool operator==(const AgentApprovalDecision &, const AgentApprovalDecision &) = default;
};
