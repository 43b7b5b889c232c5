#pragma once

#include <QString>

// One path of the working copy and its status letters (all empty for an unchanged file).
struct RepositoryFile {
    // Relative to the repository's root.
    QString path;
    QString state;
    // The staged side's letter.
    QString index;
    // The working tree's letter.
    QString worktree;

    friend bool operator==(const RepositoryFile &, const RepositoryFile &) = default;
};
