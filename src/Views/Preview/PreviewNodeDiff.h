#pragma once

#include "Core/Preview/PreviewNode.h"

#include <QList>

// Where two lists of preview blocks differ, by what they draw: a block's `source` (its offset
// in the text) draws nothing, so text typed above a block leaves it alike.
struct PreviewNodeDiff {
    // Blocks alike at the start, and at the end after those; together never more than the
    // shorter list.
    qsizetype prefix = 0;
    qsizetype suffix = 0;

    static PreviewNodeDiff between(const QList<PreviewNode> &shown, const QList<PreviewNode> &wanted);

    // Whether two blocks draw the same: equal in everything but the sources, theirs and their
    // nested blocks'.
    static bool drawAlike(const PreviewNode &a, const PreviewNode &b);
};
