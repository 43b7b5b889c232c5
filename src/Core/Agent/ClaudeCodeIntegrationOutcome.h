#pragma once

#include <QString>

// What setting up the agent's integration did: whether it added anything to the agent's
// settings or configuration file, and where the hook script is.
struct ClaudeCodeIntegrationOutcome {
    enum class Kind {
        // An entry was added to the settings or the configuration file.
        installed,
        // Both files already held everything; only the scripts were written again.
        alreadyInstalled,
    };

    Kind kind = Kind::installed;
    QString script;

    friend bool operator==(const ClaudeCodeIntegrationOutcome &, const ClaudeCodeIntegrationOutcome &) = default;
};
