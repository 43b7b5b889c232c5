#pragma once

#include "Core/Find/FileSearchQuery.h"
#include "Core/Find/FindInFilesJob.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

// What Replace All counts before it asks: every file of the targets that holds a match, each
// once however many targets hold it (as the first target names it), with all its matches, in
// walk order. It touches nothing of the window and may be made on any thread.
struct FileReplaceCount {
    QStringList files;
    // The canonical paths of `files`.
    QSet<QString> canonicalPaths;
    // Files whose matching ran past the budget of one file: left out.
    QStringList tookTooLong;
    qsizetype occurrences = 0;

    static FileReplaceCount of(const QList<FindInFilesJob::Target> &targets, const FileSearchQuery &query,
                               const QString &fileFilter, const QStringList &exclusions);
};
