/*
 * Stores the attribute ids of a text in run-length form. An edit unpacks the runs into one id per
 * character, changes that array and packs it again, so the joining of equal neighbours happens in
 * one place, implode. Reads walk the runs from the front and add up lengths, because a run does
 * not store its own offset. Ranges passed to the edits have to lie within length().
 */
#include "Platform/TextStorageAttributeRuns.h"

qsizetype TextStorageAttributeRuns::runCount() const
{
    return qsizetype(m_runs.size());
}

void TextStorageAttributeRuns::reset(qsizetype length)
{
    m_runs.clear();
    m_length = length;
    // An empty text stores no run, which keeps empty runs out.
    if (length > 0)
        m_runs.push_back({length, TextStorageAttributeTable::emptyId});
}

namespace {

// The simple representation edits one id per character: obviously right, if slow.
template <typename Run, typename Id>
std::vector<Id> explode(const std::vector<Run> &runs, qsizetype length)
{
    std::vector<Id> ids;
    ids.reserve(size_t(length));
    for (const Run &run : runs)
        ids.insert(ids.end(), size_t(run.length), run.id);
    return ids;
}

template <typename Run, typename Id>
void implode(std::vector<Run> &runs, const std::vector<Id> &ids)
{
    runs.clear();
    // Ids 4, 4, 7 become the runs {2, 4} and {1, 7}.
    for (Id each : ids) {
        if (!runs.empty() && runs.back().id == each)
            ++runs.back().length;
        else
            runs.push_back({1, each});
    }
}

} // namespace

void TextStorageAttributeRuns::replace(TextRange range, qsizetype insertedLength, Id id)
{
    std::vector<Id> ids = explode<Run, Id>(m_runs, m_length);
    ids.erase(ids.begin() + range.location, ids.begin() + range.end());
    ids.insert(ids.begin() + range.location, size_t(insertedLength), id);
    implode(m_runs, ids);
    m_length = qsizetype(ids.size());
}

void TextStorageAttributeRuns::transform(TextRange range, const std::function<Id(Id)> &transform)
{
    std::vector<Id> ids = explode<Run, Id>(m_runs, m_length);
    for (qsizetype i = range.location; i < range.end(); ++i)
        ids[size_t(i)] = transform(ids[size_t(i)]);
    implode(m_runs, ids);
}

void TextStorageAttributeRuns::set(TextRange range, Id id)
{
    transform(range, [id](Id) { return id; });
}

TextStorageAttributeRuns::Id TextStorageAttributeRuns::idAt(qsizetype offset, TextRange *run) const
{
    qsizetype start = 0;
    for (const Run &each : m_runs) {
        if (offset < start + each.length) {
            if (run)
                *run = {start, each.length};
            return each.id;
        }
        start += each.length;
    }
    // Reached at or past the end and in an empty text: the caller gets an empty run and the empty
    // id.
    if (run)
        *run = {};
    return TextStorageAttributeTable::emptyId;
}

void TextStorageAttributeRuns::enumerate(TextRange range, const std::function<bool(TextRange, Id)> &visitor) const
{
    qsizetype start = 0;
    for (const Run &each : m_runs) {
        // Runs of 3 and 5 characters visited for the range 2 to 6 give 2 to 3 and then 3 to 6.
        const qsizetype from = qMax(start, range.location);
        const qsizetype to = qMin(start + each.length, range.end());
        if (from < to && !visitor(TextRange{from, to - from}, each.id))
            return;
        start += each.length;
        if (start >= range.end())
            return;
    }
}

qsizetype TextStorageAttributeRuns::memoryUsage() const
{
    return qsizetype(m_runs.capacity() * sizeof(Run));
}
