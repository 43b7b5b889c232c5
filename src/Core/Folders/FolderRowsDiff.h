#pragma once

#include "Core/Folders/FileTreeEntry.h"
#include "Core/TextFiles/FileKind.h"

#include <QList>
#include <QString>

// How the rows a folder shows become a fresh listing of it, in as few contiguous runs as the
// change allows, so that one file more costs one inserted row, not the folder. Worked out off
// the main thread from a copy of the rows; applied in order: the removals (each run numbered as
// the rows stand after the runs before it), then the insertions, then the changes.
struct FolderRowsDiff {
    // A row as the folder shows it.
    struct Row {
        QString id;
        bool isDirectory = false;
        FileKind::Kind kind = FileKind::text;
    };
    // `count` rows from `row`.
    struct Run {
        qsizetype row = 0;
        qsizetype count = 0;
        friend bool operator==(const Run &, const Run &) = default;
    };

    // Runs of rows to remove, the last run first, so each keeps its numbering.
    QList<Run> removals;
    // Runs of the listing to insert, the first first: the listing's rows [row, row + count) go
    // in at `row`, where everything before them is already in place.
    QList<Run> insertions;
    // Rows, numbered as in the listing, whose entry changed in place (a kind settled).
    QList<qsizetype> changes;

    bool isEmpty() const { return removals.isEmpty() && insertions.isEmpty() && changes.isEmpty(); }

    // The diff from `rows` to the sorted `listing`. A listed file whose kind is left open takes
    // the kind its row had settled already, which is written into `listing`. A row that is kept
    // stays in place; one that moved (it became a folder) is removed and inserted again.
    static FolderRowsDiff between(const QList<Row> &rows, QList<FileTreeEntry> &listing);
    // The rows of a listing, as the diff takes them.
    static QList<Row> rowsOf(const QList<FileTreeEntry> &entries);
};
