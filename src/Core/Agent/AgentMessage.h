#pragma once

#include "Core/Agent/AgentBlock.h"
#include "Core/Agent/AgentJsonFields.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class JsonWriter;

// One message of the agent's conversation: the user's, the agent's reply, or a notice of the
// program's own (a failed turn, a refusal, a changed model), each a list of blocks.
struct AgentMessage {
    enum class Role {
        user,
        assistant,
        notice,
    };

    QUuid id = QUuid::createUuid();
    Role role = Role::user;
    QList<AgentBlock> blocks;
    // The agent's own identifier of a reply, which ties later stream events to it.
    std::optional<QString> apiID;
    // Why a turn the program started by itself began.
    std::optional<QString> triggerNote;
    // UTC, kept to the millisecond.
    QDateTime date = QDateTime::currentDateTimeUtc();

    // The texts of the text blocks, in order, one line feed between two.
    QString plainText() const;

    // "user", "assistant", "notice": the stored names.
    static QString name(Role role);
    static std::optional<Role> roleNamed(const QString &name);

    // Its object in the stored form, optional keys only when present.
    void write(JsonWriter &writer) const;
    static AgentJsonFields::Field<AgentMessage> fromJson(const QJsonObject &object);

    // Seconds since 2001-01-01 00:00:00 UTC, with their fraction, as the files hold dates.
    static double referenceSeconds(const QDateTime &date);
    static std::optional<QDateTime> fromReferenceSeconds(double seconds);

    friend bool operator==(const AgentMessage &, const AgentMessage &) = default;
};

size_t qHash(AgentMessage::Role role, size_t seed = 0) noexcept;
