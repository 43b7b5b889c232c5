#pragma once

#include "Core/Diff/DiffLine.h"

#include <QString>
#include <QtGlobal>

#include <optional>

// One row of the side-by-side diff, as read from unified-diff text.
struct DiffRow {
    enum class Kind {
        context,
        changed,
        added,
        removed,
        // Between two hunks: the lines the diff left out.
        gap,
    };

    // The row's position among the rows read (0, 1, 2, …); views identify rows by it.
    qsizetype id = 0;
    Kind kind = Kind::context;
    // The old side; absent on added and gap rows.
    std::optional<DiffLine> left;
    // The new side; absent on removed and gap rows.
    std::optional<DiffLine> right;
    // Gap rows only: the heading of the hunk that follows, when its header has one.
    std::optional<QString> heading;
    // Changed, added and removed rows only: which run of changes the row belongs to, from 0,
    // so a view can step from change to change and colour a run as one.
    std::optional<qsizetype> block;

    bool operator==(const DiffRow &) const = default;
};
