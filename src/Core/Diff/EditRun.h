#pragma once

#include "Core/Diff/UnifiedDiff.h"

// One run of an edit script. Private to src/Core/Diff.
namespace UnifiedDiffDetail {

using Edit = UnifiedDiff::Edit;

// `count` steps of one kind in a row, whose old indices (kept and deleted lines) and new indices
// (kept and inserted lines) run on by one from `oldIndex` and `newIndex`. A long text with a few
// changes is a few runs, where it would be a step per line.
struct EditRun {
    Edit::Kind kind = Edit::Kind::equal;
    qsizetype oldIndex = -1;
    qsizetype newIndex = -1;
    qsizetype count = 0;

    qsizetype oldLines() const { return kind == Edit::Kind::insert ? 0 : count; }
    qsizetype newLines() const { return kind == Edit::Kind::delete_ ? 0 : count; }

    Edit step(qsizetype at) const
    {
        switch (kind) {
        case Edit::Kind::equal:
            return Edit::equal(oldIndex + at, newIndex + at);
        case Edit::Kind::delete_:
            return Edit::delete_(oldIndex + at);
        case Edit::Kind::insert:
            break;
        }
        return Edit::insert(newIndex + at);
    }

    // Whether `next` carries on where this run ends, so that the two are one run.
    bool continuesWith(const EditRun &next) const
    {
        return next.kind == kind && (kind == Edit::Kind::insert || oldIndex + count == next.oldIndex)
            && (kind == Edit::Kind::delete_ || newIndex + count == next.newIndex);
    }
};

} // namespace UnifiedDiffDetail
