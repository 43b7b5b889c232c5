#pragma once

#include "Core/Updates/ReleaseManifest.h"

#include <QString>

#include <optional>

// What a check found, as a report tells it: up to date (`text` the running version), a newer
// release, a failure (`text` its sentence), or busy with a download or an installation.
struct UpdateAnswer {
    enum Kind {
        upToDate,
        available,
        failed,
        busy,
    };

    Kind kind = upToDate;
    QString text;
    std::optional<ReleaseManifest> manifest;

    bool operator==(const UpdateAnswer &) const = default;
};
