#pragma once

#include <QString>

// A failed call to the desktop's keyring (the Secret Service). `message` is the keyring's own
// text, or, when there is no keyring to ask, what to do about it.
struct SecretServiceError {
    QString message;
    // No session bus, or no Secret Service on it: asking again soon would fail the same way.
    bool unreachable = false;
    // The item is there, but its collection stayed locked (nobody unlocked it at the prompt).
    bool locked = false;

    friend bool operator==(const SecretServiceError &, const SecretServiceError &) = default;
};
