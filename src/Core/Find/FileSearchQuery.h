#pragma once

#include <QString>

// What a find-in-files run searched for.
struct FileSearchQuery {
    QString text;
    bool caseSensitive = false;
    bool wholeWord = false;
    bool regularExpression = false;

    friend bool operator==(const FileSearchQuery &, const FileSearchQuery &) = default;
};
