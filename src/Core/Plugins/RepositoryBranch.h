/*
 * A plain value compared field by field; a branch without an upstream leaves that field empty.
 */
#pragma once

#include <QString>

#include <optional>

// One local branch.
struct RepositoryBranch {
    QString name;
    std::optional<QString> upstream;
    bool isCurrent = false;

    friend bool operator==(const RepositoryBranch &, const RepositoryBranch &) = default;
};
