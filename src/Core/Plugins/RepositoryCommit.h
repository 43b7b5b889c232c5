#pragma once

#include <QString>
#include <QStringList>

// One commit as the repository log gives it, newest first in a list.
struct RepositoryCommit {
    // The full hash.
    QString sha;
    // Parent hashes, the first parent first.
    QStringList parents;
    QString subject;
    QString author;
    // Year-month-day.
    QString date;
    // Branch and tag names that point at it.
    QStringList refs;

    friend bool operator==(const RepositoryCommit &, const RepositoryCommit &) = default;
};
