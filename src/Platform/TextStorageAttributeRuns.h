#pragma once

#include "Platform/TextRange.h"
#include "Platform/TextStorageAttributeTable.h"

#include <functional>
#include <vector>

// The attribute runs of one text: consecutive runs, each a length and an attribute id, covering
// the whole text with no empty run and no two neighbours alike, so a run is always the longest
// stretch of equal attributes.
class TextStorageAttributeRuns {
public:
    using Id = TextStorageAttributeTable::Id;

    qsizetype length() const { return m_length; }
    qsizetype runCount() const;

    // Characters `range` became `insertedLength` characters carrying `id`.
    void replace(TextRange range, qsizetype insertedLength, Id id);
    // Gives every character of `range` the id that `transform` answers for its current id.
    void transform(TextRange range, const std::function<Id(Id)> &transform);
    void set(TextRange range, Id id);

    // The id at `offset` (inside the text) and, when asked, the run around it.
    Id idAt(qsizetype offset, TextRange *run = nullptr) const;
    // Runs overlapping `range`, clipped to it; the visitor answers false to stop.
    void enumerate(TextRange range, const std::function<bool(TextRange, Id)> &visitor) const;

    void reset(qsizetype length);
    qsizetype memoryUsage() const;

private:
    struct Run {
        qsizetype length;
        Id id;
    };
    std::vector<Run> m_runs;
    qsizetype m_length = 0;
};
