#pragma once

#include <QString>

#include <optional>

// The current branch's upstream and how far the two have gone apart.
struct RepositoryTracking {
    // Always there in a value that was handed out.
    std::optional<QString> upstream;
    // Commits of the branch that the upstream lacks.
    int ahead = 0;
    // Commits of the upstream that the branch lacks.
    int behind = 0;

    friend bool operator==(const RepositoryTracking &, const RepositoryTracking &) = default;
};
