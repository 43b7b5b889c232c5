#pragma once

#include "Core/Agent/AgentJsonFields.h"

#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <optional>

class JsonWriter;

// One piece of a message in the agent's conversation: reply text, the agent's reasoning, a
// call of a tool (titled by the tool's name, its text a summary of the input) or what a tool
// returned.
struct AgentBlock {
    enum class Kind {
        text,
        thinking,
        toolUse,
        toolResult,
    };

    // Fresh for a block the program makes, so that a view can follow the block as it grows.
    QUuid id = QUuid::createUuid();
    Kind kind = Kind::text;
    std::optional<QString> title;
    QString text;
    bool isError = false;

    // "text", "thinking", "toolUse", "toolResult": the stored names.
    static QString name(Kind kind);
    static std::optional<Kind> kindNamed(const QString &name);

    // Its object in the stored form, "title" only when there is one.
    void write(JsonWriter &writer) const;
    static AgentJsonFields::Field<AgentBlock> fromJson(const QJsonObject &object);

    friend bool operator==(const AgentBlock &, const AgentBlock &) = default;
};

size_t qHash(AgentBlock::Kind kind, size_t seed = 0) noexcept;
