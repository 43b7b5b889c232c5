#pragma once

#include "Core/Find/FindOptions.h"

#include <QString>

// What a find-in-files run searched for: the find text as typed and the switches.
struct FileSearchQuery {
    QString pattern;
    FindOptions options;

    friend bool operator==(const FileSearchQuery &, const FileSearchQuery &) = default;
};
