#pragma once

#include <QString>

// Why the updater would not go on: one of its own checks refused (a lower-case sentence without
// a final full stop, such as "the download is incomplete"), the system failed (a network,
// decoding or file error, in the system's own words), or this edition updates otherwise.
struct UpdateError {
    enum Kind {
        refused,
        failed,
        unavailableInThisEdition,
    };

    Kind kind = refused;
    QString text;

    static UpdateError refusal(QString text) { return {refused, std::move(text)}; }
    static UpdateError failure(QString text) { return {failed, std::move(text)}; }
    static UpdateError unavailable() { return {unavailableInThisEdition, {}}; }

    // What a person is shown.
    QString description() const;

    bool operator==(const UpdateError &) const = default;
};
