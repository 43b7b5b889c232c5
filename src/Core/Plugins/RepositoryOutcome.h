#pragma once

#include <QString>

// What a change of the working copy came to: whether git ended with status 0, and git's own
// words, a refusal or the time-out message.
struct RepositoryOutcome {
    bool succeeded = false;
    QString output;

    friend bool operator==(const RepositoryOutcome &, const RepositoryOutcome &) = default;
};
