#pragma once

#include <QString>

// One remote and where it points.
struct RepositoryRemote {
    QString name;
    QString url;

    friend bool operator==(const RepositoryRemote &, const RepositoryRemote &) = default;
};
