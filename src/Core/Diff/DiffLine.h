#pragma once

#include <QString>
#include <QtGlobal>

// One side of a line in the side-by-side diff.
struct DiffLine {
    // 1-based, in that side's file, counted from the start its hunk header gives.
    qsizetype number = 0;
    // The line without its marker character.
    QString text;

    bool operator==(const DiffLine &) const = default;
};
