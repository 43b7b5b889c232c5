#pragma once

#include "Platform/TextRange.h"

#include <QColor>

#include <functional>
#include <vector>

// Background colours over ranges of a text that are not part of the text: find matches and
// bracket pairs, which one pane shows and the others do not. The runs never overlap; adding a
// colour over a range replaces what was there. A find may mark a hundred thousand matches and
// clear them one by one, so runs taken away are only marked dead and swept out in bulk.
class TextLayoutBackgroundRuns {
public:
    bool isEmpty() const { return m_live == 0; }
    void add(TextRange range, const QColor &color);
    void remove(TextRange range);
    void clear();

    // The colour at `offset` (invalid where there is none) and the extent of its run.
    QColor colorAt(qsizetype offset, TextRange *effectiveRange = nullptr) const;
    // Visits the runs overlapping `range`, clipped to it, in order.
    void visit(TextRange range, const std::function<void(TextRange run, const QColor &color)> &visitor) const;

    // Follows an edit that replaced `oldLength` units at `location` by `newLength` units: runs
    // after it move, the parts inside it are dropped.
    void applyEdit(qsizetype location, qsizetype oldLength, qsizetype newLength);

private:
    struct Run {
        qsizetype start;
        qsizetype end; // equal to start for a dead run
        QColor color;
    };

    // The index of the first run that may overlap or follow `offset`.
    size_t firstRunEndingAfter(qsizetype offset) const;
    void kill(Run &run);
    void sweepIfSparse();

    std::vector<Run> m_runs; // sorted by start
    size_t m_live = 0;
};
