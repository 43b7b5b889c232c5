#pragma once

#include "Text/TextStorageGapVector.h"

#include <span>
#include <vector>

// Ascending start offsets (of lines, or of attribute runs); the first is always 0.
//
// An edit moves every start after it. Rather than touching them all, the move is kept as a
// pending amount for every entry past a "step" index, and only the entries between the old and
// the new step are brought up to date when the next edit lands elsewhere. Edits near one
// another, as typing makes them, therefore cost almost nothing, and a lookup stays a binary
// search.
class TextStoragePartition {
public:
    TextStoragePartition() { reset(); }

    qsizetype count() const { return m_starts.size(); }
    qsizetype start(qsizetype index) const { return m_starts.at(index) + (index > m_step ? m_stepLength : 0); }
    // The starts of entries `index`, `index` + 1, … written into `out`, one for each place in it.
    void copyStarts(qsizetype index, std::span<qsizetype> out) const;
    // The last entry whose start is at or before `offset` (offset >= 0).
    qsizetype indexAt(qsizetype offset) const;

    // Adds an entry at `index` with the given start; the neighbours must stay in order.
    void insert(qsizetype index, qsizetype start);
    // Removes `n` entries from `index`; the first entry stays.
    void erase(qsizetype index, qsizetype n);
    // Moves every entry after `index` by `delta`.
    void shift(qsizetype index, qsizetype delta);

    // Calls `visit(start)` for every start, in order.
    template <typename Visit>
    void forEach(Visit &&visit) const
    {
        m_starts.forEachSegment(0, count(), [&](const qsizetype *part, qsizetype n, qsizetype first) {
            for (qsizetype i = 0; i < n; ++i)
                visit(part[i] + (first + i > m_step ? m_stepLength : 0));
            return true;
        });
    }

    // Gives every start what `move(start)` answers for it, visiting them in order; the starts
    // must stay in order.
    template <typename Move>
    void moveEach(Move &&move)
    {
        // Every entry brought up to date first, so that each holds its whole start.
        moveStep(count() - 1);
        m_stepLength = 0;
        m_starts.forEachSegmentMutable(0, count(), [&move](qsizetype *part, qsizetype n) {
            for (qsizetype i = 0; i < n; ++i)
                part[i] = move(part[i]);
        });
    }

    void reset();
    // Takes the starts' memory as its own: without moving them when they come with
    // `capacityFor` their number.
    void assign(std::vector<qsizetype> starts);
    // The room `assign` keeps for `count` starts, so that the first lines added move none.
    static qsizetype capacityFor(qsizetype count) { return count + qMax<qsizetype>(count / 8, 16); }
    qsizetype memoryUsage() const { return m_starts.memoryUsage(); }

private:
    void moveStep(qsizetype index);

    TextStorageGapVector<qsizetype> m_starts;
    // Where the last look-up landed: look-ups mostly walk forward from there. (Look-ups write
    // it, so even reading belongs to one thread, the main thread, like the storage itself.)
    mutable qsizetype m_hint = 0;
    // Entries after m_step still lack m_stepLength.
    qsizetype m_step = 0;
    qsizetype m_stepLength = 0;
};
