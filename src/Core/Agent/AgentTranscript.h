#pragma once

#include "Core/Agent/AgentJsonFields.h"
#include "Core/Agent/AgentMessage.h"
#include "Core/Agent/AgentModelChoice.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// One window's conversation with the agent as it is kept on disk: its messages, oldest first,
// and what a later start needs to carry on (the agent's session, the folder it ran in, the
// model choice) and the money spent so far.
struct AgentTranscript {
    // The only format there is.
    static constexpr qint64 currentVersion = 1;

    qint64 version = currentVersion;
    QList<AgentMessage> messages;
    std::optional<QString> claudeSessionID;
    std::optional<double> spentUSD;
    std::optional<AgentModelChoice> modelChoice;
    std::optional<QString> directory;

    // Compact JSON; optional fields are left out when absent. None when a number has no JSON
    // form (a spend that is not finite).
    std::optional<QByteArray> encoded() const;
    // Fails on bad JSON and on any required field missing or of the wrong type, at any depth;
    // keys it does not know are passed over. Any version decodes: the caller decides.
    static AgentJsonFields::Field<AgentTranscript> decoded(const QByteArray &bytes);

    friend bool operator==(const AgentTranscript &, const AgentTranscript &) = default;
};
