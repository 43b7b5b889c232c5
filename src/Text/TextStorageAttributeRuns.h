#pragma once

#include "Platform/TextRange.h"
#include "Text/TextStorageAttributeTable.h"
#include "Text/TextStorageGapVector.h"
#include "Text/TextStoragePartition.h"

#include <functional>

class TextReplacements;
#include <vector>

// The attribute runs of one text: consecutive runs, each a start and an attribute id, covering
// the whole text with no empty run and no two neighbours alike, so a run is always the longest
// stretch of equal attributes. (An empty text keeps one empty run.)
class TextStorageAttributeRuns {
public:
    using Id = TextStorageAttributeTable::Id;

    TextStorageAttributeRuns() { reset(0); }

    qsizetype length() const { return m_length; }
    qsizetype runCount() const { return m_starts.count(); }

    // Characters `range` became `insertedLength` characters carrying `id`.
    void replace(TextRange range, qsizetype insertedLength, Id id);
    // Every replacement at once, the runs written afresh; the new text of the replacement at
    // index i carries `insertedIds[i]`.
    void replace(const TextReplacements &replacements, const std::vector<Id> &insertedIds);
    // Gives every character of `range` the id that `transform` answers for its current id.
    template <typename Transform>
    void transform(TextRange range, const Transform &transform)
    {
        if (range.length <= 0)
            return;
        const qsizetype first = split(range.location);
        const qsizetype last = split(range.end());
        for (qsizetype index = first; index < last; ++index)
            m_ids[index] = transform(m_ids.at(index));
        mergeBetween(first, last);
    }
    void set(TextRange range, Id id);

    // The id at `offset` (inside the text) and, when asked, the run around it.
    Id idAt(qsizetype offset, TextRange *run = nullptr) const;
    // Runs overlapping `range`, clipped to it; the visitor answers false to stop.
    void enumerate(TextRange range, const std::function<bool(TextRange, Id)> &visitor) const;

    // Marks in `used` (indexed by id) every id a run carries.
    void markUsedIds(std::vector<bool> &used) const;
    // Gives every run the id `newIds` answers for its id.
    void renumberIds(const std::vector<Id> &newIds);

    void reset(qsizetype length);
    qsizetype memoryUsage() const { return m_starts.memoryUsage() + m_ids.memoryUsage(); }

private:
    qsizetype runEnd(qsizetype index) const { return index + 1 < runCount() ? m_starts.start(index + 1) : m_length; }
    // Makes `offset` a run boundary and answers the index of the run starting there
    // (`runCount()` at the end of the text).
    qsizetype split(qsizetype offset);
    void eraseRuns(qsizetype index, qsizetype n);
    void remove(TextRange range);
    void insert(qsizetype offset, qsizetype length, Id id);
    // Joins equal neighbours among the runs [from, to] (indices clamped to the runs there are).
    void mergeBetween(qsizetype from, qsizetype to);

    TextStoragePartition m_starts;
    TextStorageGapVector<Id> m_ids;
    qsizetype m_length = 0;
};
