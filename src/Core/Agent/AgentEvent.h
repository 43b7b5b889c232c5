#pragma once

#include "Core/Agent/AgentBlock.h"
#include "Core/Agent/AgentTurnSummary.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// One line of the agent's output, parsed: what the conversation folds into its messages. Two
// events are equal when they are the same case with equal payloads.
struct AgentEvent {
    // The session began: the agent's session (to resume later), its model and its tools.
    struct Ready {
        QString sessionID;
        QString model;
        QStringList tools;
        friend bool operator==(const Ready &, const Ready &) = default;
    };
    // A reply began streaming; its settled form later carries the same `apiID`.
    struct MessageStarted {
        QString apiID;
        friend bool operator==(const MessageStarted &, const MessageStarted &) = default;
    };
    // A content block began at `index` of the streaming reply; a tool call's title is its name.
    struct BlockStarted {
        qint64 index = 0;
        AgentBlock::Kind kind = AgentBlock::Kind::text;
        std::optional<QString> title;
        friend bool operator==(const BlockStarted &, const BlockStarted &) = default;
    };
    // More text or reasoning for the block at `index`.
    struct BlockDelta {
        qint64 index = 0;
        QString text;
        friend bool operator==(const BlockDelta &, const BlockDelta &) = default;
    };
    // A reply as it finally stands.
    struct AssistantSettled {
        QString apiID;
        QList<AgentBlock> blocks;
        friend bool operator==(const AssistantSettled &, const AssistantSettled &) = default;
    };
    // What a tool returned. The title is never parsed; the consumer may fill it.
    struct ToolResult {
        std::optional<QString> title;
        QString text;
        bool isError = false;
        friend bool operator==(const ToolResult &, const ToolResult &) = default;
    };
    struct TurnFinished {
        AgentTurnSummary summary;
        friend bool operator==(const TurnFinished &, const TurnFinished &) = default;
    };
    // The turn ended in an error; the message is the agent's, or a sentence of ours.
    struct Failed {
        QString message;
        friend bool operator==(const Failed &, const Failed &) = default;
    };
    // The agent answered an interrupt request.
    struct Interrupted {
        friend bool operator==(const Interrupted &, const Interrupted &) = default;
    };
    // A line of no meaning to the program, or one that lacks what its kind requires.
    struct Ignored {
        friend bool operator==(const Ignored &, const Ignored &) = default;
    };

    using Case = std::variant<Ready, MessageStarted, BlockStarted, BlockDelta, AssistantSettled, ToolResult,
                              TurnFinished, Failed, Interrupted, Ignored>;

    Case value = Ignored{};

    template<typename T>
    const T *as() const
    {
        return std::get_if<T>(&value);
    }
    template<typename T>
    bool is() const
    {
        return std::holds_alternative<T>(value);
    }

    friend bool operator==(const AgentEvent &, const AgentEvent &) = default;
};
