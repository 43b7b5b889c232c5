/*
 * Maps stretches of text to attribute ids through two parallel sequences, run starts in `m_starts`
 * and ids in `m_ids`, with the total in `m_length`. A run reaches to the next start, so entries
 * are added and erased in both together. Edits cut runs at the borders of a range, rewrite what
 * lies between, shift the later starts and join equal neighbours again. Ranges are not checked
 * against the text here, so callers must pass ones that fit.
 */
#include "Text/TextStorageAttributeRuns.h"

#include "Text/TextReplacements.h"

// One run remains even at length 0, so index 0 can be written without a check.
void TextStorageAttributeRuns::reset(qsizetype length)
{
    m_starts.reset();
    const Id empty = TextStorageAttributeTable::emptyId;
    m_ids.assign(&empty, 1, 16);
    m_length = length;
}

// Returns the index of the run starting at `offset`, cutting one in two if needed, or `runCount()`
// at the end. Both halves carry the same id until the caller changes or merges them.
qsizetype TextStorageAttributeRuns::split(qsizetype offset)
{
    if (offset >= m_length)
        return runCount();
    const qsizetype index = m_starts.indexAt(offset);
    if (m_starts.start(index) == offset)
        return index;
    m_starts.insert(index + 1, offset);
    m_ids.insert(index + 1, m_ids.at(index));
    return index + 1;
}

void TextStorageAttributeRuns::eraseRuns(qsizetype index, qsizetype n)
{
    m_starts.erase(index, n);
    m_ids.erase(index, n);
}

// Clamped at both ends: index 0 has no predecessor, and `split` may have returned `runCount()`.
void TextStorageAttributeRuns::mergeBetween(qsizetype from, qsizetype to)
{
    // From the end backwards, so the indices still to visit stay where they are.
    for (qsizetype index = qMin(to, runCount() - 1); index >= qMax<qsizetype>(from, 1); --index) {
        if (m_ids.at(index) == m_ids.at(index - 1))
            eraseRuns(index, 1);
    }
}

void TextStorageAttributeRuns::remove(TextRange range)
{
    if (range.length <= 0)
        return;
    // The start is cut first: cutting at the end adds entries after `first`, which stays valid.
    const qsizetype first = split(range.location);
    const qsizetype last = split(range.end());
    if (first > 0) {
        eraseRuns(first, last - first);
        // Moves the starts after `first - 1`. With starts 0, 4, 8, removing 2 to 6 leaves 0, 6, 8,
        // which become 0, 2, 4.
        m_starts.shift(first - 1, -range.length);
        m_length -= range.length;
        mergeBetween(first, first);
        return;
    }
    // The first run always starts at 0: the run after the removed ones takes its place.
    if (last < runCount()) {
        m_ids[0] = m_ids.at(last);
        eraseRuns(1, last);
    } else {
        // The whole text went; the leftover run's id is overwritten by the next `insert`.
        eraseRuns(1, runCount() - 1);
    }
    m_starts.shift(0, -range.length);
    m_length -= range.length;
}

void TextStorageAttributeRuns::insert(qsizetype offset, qsizetype length, Id id)
{
    if (length <= 0)
        return;
    if (m_length == 0) {
        m_ids[0] = id;
        m_length = length;
        return;
    }
    // Typing extends the run it continues, which costs no new run.
    if (offset > 0) {
        const qsizetype before = m_starts.indexAt(offset - 1);
        if (m_ids.at(before) == id) {
            m_starts.shift(before, length);
            m_length += length;
            return;
        }
    }
    if (offset < m_length) {
        const qsizetype at = m_starts.indexAt(offset);
        if (m_starts.start(at) == offset && m_ids.at(at) == id) {
            m_starts.shift(at, length);
            m_length += length;
            return;
        }
    }
    // Neither neighbour has this id, so the new run needs no merge, even between two halves of a
    // cut run.
    const qsizetype index = split(offset);
    m_starts.insert(index, offset);
    m_ids.insert(index, id);
    m_starts.shift(index, length);
    m_length += length;
}

void TextStorageAttributeRuns::replace(TextRange range, qsizetype insertedLength, Id id)
{
    remove(range);
    insert(range.location, insertedLength, id);
}

// Needs replacements in ascending order without overlap, and one id for each. Replacing 2 to 5
// with 5 units of another id in a single run of 10 gives starts 0, 2, 7 and length 12.
void TextStorageAttributeRuns::replace(const TextReplacements &replacements, const std::vector<Id> &insertedIds)
{
    // Written afresh in one pass, runs equal to their neighbour joined as they come.
    std::vector<qsizetype> starts;
    std::vector<Id> ids;
    starts.reserve(size_t(TextStoragePartition::capacityFor(runCount() + replacements.count())));
    ids.reserve(size_t(runCount() + replacements.count()));
    qsizetype written = 0;
    const auto add = [&](qsizetype length, Id id) {
        if (length <= 0)
            return true;
        if (ids.empty() || ids.back() != id) {
            starts.push_back(written);
            ids.push_back(id);
        }
        written += length;
        return true;
    };
    const auto keep = [&](TextRange range) { enumerate(range, [&add](TextRange run, Id id) { return add(run.length, id); }); };
    qsizetype kept = 0;
    for (qsizetype index = 0; index < replacements.count(); ++index) {
        const TextRange range = replacements.range(index);
        keep(TextRange::fromBounds(kept, range.location));
        add(replacements.text(index).size(), insertedIds[size_t(index)]);
        kept = range.end();
    }
    keep(TextRange::fromBounds(kept, m_length));
    if (ids.empty()) {
        reset(0);
        return;
    }
    // The old runs are overwritten only now, since `keep` reads them until the last gap is copied.
    m_ids.assign(ids.data(), qsizetype(ids.size()), 16);
    m_starts.assign(std::move(starts));
    m_length = written;
}

void TextStorageAttributeRuns::set(TextRange range, Id id)
{
    if (range.length <= 0)
        return;
    const qsizetype first = split(range.location);
    const qsizetype last = split(range.end());
    m_ids[first] = id;
    if (last - first > 1)
        eraseRuns(first + 1, last - first - 1);
    // Checks both borders of the new run, against the one before and the one after.
    mergeBetween(first, first + 1);
}

TextStorageAttributeRuns::Id TextStorageAttributeRuns::idAt(qsizetype offset, TextRange *run) const
{
    const qsizetype index = m_starts.indexAt(offset);
    if (run) {
        const qsizetype start = m_starts.start(index);
        *run = TextRange{start, runEnd(index) - start};
    }
    return m_ids.at(index);
}

void TextStorageAttributeRuns::enumerate(TextRange range, const std::function<bool(TextRange, Id)> &visitor) const
{
    if (range.length <= 0)
        return;
    for (qsizetype index = m_starts.indexAt(range.location); index < runCount(); ++index) {
        const qsizetype start = qMax(m_starts.start(index), range.location);
        const qsizetype end = qMin(runEnd(index), range.end());
        if (start >= range.end())
            return;
        if (!visitor(TextRange{start, end - start}, m_ids.at(index)))
            return;
    }
}

void TextStorageAttributeRuns::markUsedIds(std::vector<bool> &used) const
{
    m_ids.forEachSegment(0, m_ids.size(), [&used](const Id *ids, qsizetype n, qsizetype) {
        for (qsizetype i = 0; i < n; ++i)
            used[ids[i]] = true;
        return true;
    });
}

// `newIds` is indexed by old id; two ids in use must not map to one, or equal neighbours would
// stay unjoined.
void TextStorageAttributeRuns::renumberIds(const std::vector<Id> &newIds)
{
    m_ids.forEachSegmentMutable(0, m_ids.size(), [&newIds](Id *ids, qsizetype n) {
        for (qsizetype i = 0; i < n; ++i)
            ids[i] = newIds[ids[i]];
    });
}
