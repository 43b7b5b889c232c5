#pragma once

#include "Core/Agent/AgentProfileEntry.h"
#include "Core/Agent/AgentProfileError.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QUrl>

#include <expected>
#include <optional>

// The maker's catalogue of the models and efforts each agent can be given, so that new models
// are offered without a new release. Every rule is checked before anything of it is used: the
// first broken one refuses the whole document.
struct AgentProfileCatalog {
    int schemaVersion = 1;
    QDateTime generatedAt;
    QList<AgentProfileEntry> agents;

    static constexpr qsizetype mostAgents = 8;
    static constexpr qsizetype longestID = 64;
    static constexpr qsizetype mostOptions = 48;

    // Decodes a catalogue document (a JSON object of "schemaVersion", "generatedAt" to the
    // second with a zone, "agents") and applies the rules in order: the schema is 1; 1 to 8
    // agents with distinct ids of 1 to 64 characters; 1 to 48 models and efforts each, their
    // aliases distinct within the list and well formed, their labels short and free of control
    // and format characters.
    static std::expected<AgentProfileCatalog, AgentProfileError> decode(const QByteArray &bytes);

    // The first entry with exactly this id.
    std::optional<AgentProfileEntry> entry(const QString &id) const;

    // The host this program was built to ask, lower case; empty when it was built with none.
    static QString host();
    // "https://<host>[:port]/agents/profiles.json".
    static QUrl endpoint(const QString &host, int port = -1);

    friend bool operator==(const AgentProfileCatalog &, const AgentProfileCatalog &) = default;
};
