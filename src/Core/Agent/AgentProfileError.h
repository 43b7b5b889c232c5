#pragma once

#include <QString>

// Why a catalogue of agent profiles was refused. None of these reaches the person: the lists
// simply stay as they were.
struct AgentProfileError {
    enum class Kind {
        // The document is not the catalogue's JSON: the decoder's own words.
        undecodable,
        unsupportedSchema,
        invalidProfile,
        invalidResponse,
        // No answer came: the connection's own words.
        transport,
    };

    Kind kind = Kind::invalidResponse;
    QString message;

    static AgentProfileError of(Kind kind, QString detail = {});

    friend bool operator==(const AgentProfileError &, const AgentProfileError &) = default;
};
