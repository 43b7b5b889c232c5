#pragma once

#include <QString>

// A credential the keyring could not save, update or remove. The description is the sentence
// the user or the script sees.
struct PluginSecretError {
    // "save", "update" or "remove".
    QString operation;
    // The keyring's own reason, or what to do when there is no keyring.
    QString message;

    QString description() const;

    friend bool operator==(const PluginSecretError &, const PluginSecretError &) = default;
};
