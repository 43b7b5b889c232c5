#pragma once

#include <QSet>
#include <QString>
#include <QStringList>

// What a replacement on disk did. Names are the files' last path components, in the order the
// files were taken; a file is named at most once.
struct FileReplacementReport {
    // Files rewritten, and the occurrences replaced in them.
    qsizetype filesChanged = 0;
    qsizetype replacements = 0;
    // New text the file's encoding cannot hold, or a write that failed: the file is as it was.
    QStringList failedFiles;
    // Changed since the search, no longer readable or now binary: left alone.
    QStringList staleFiles;
    // Matching took longer than one file's budget: left alone.
    QStringList slowFiles;
    // The canonical paths of the files rewritten.
    QSet<QString> rewrittenPaths;

    friend bool operator==(const FileReplacementReport &, const FileReplacementReport &) = default;
};
