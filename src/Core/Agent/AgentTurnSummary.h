#pragma once

#include <QtGlobal>

#include <optional>

// How one of the agent's turns ended, from its "result" line. Kept as the conversation's last
// turn, never written to the transcript.
struct AgentTurnSummary {
    bool isError = false;
    // The agent's running total for its process, in US dollars.
    std::optional<double> runCostUSD;
    std::optional<qint64> durationMS;
    // How many turns the agent says it took.
    std::optional<qint64> turns;

    friend bool operator==(const AgentTurnSummary &, const AgentTurnSummary &) = default;
};
