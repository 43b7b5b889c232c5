#pragma once

#include "Core/Diff/EqualUnits.h"
#include "Core/Diff/LineTable.h"

#include <QStringView>

#include <algorithm>

// Lines of a text read through its line table. Private to src/Core/Diff.
namespace UnifiedDiffDetail {

// Lines of a text held as a line table: line i's text is its entry's stretch less a final "\n".
template <typename Offset>
class StartLines {
public:
    StartLines(const char16_t *text, const LineEntry<Offset> *entries, size_t count)
        : m_text(text), m_entries(entries), m_count(count)
    {
    }

    size_t size() const { return m_count; }

    QStringView operator[](size_t index) const
    {
        const qsizetype start = qsizetype(m_entries[index].start);
        qsizetype end = qsizetype(m_entries[index + 1].start);
        if (m_text[end - 1] == u'\n')
            --end;
        return QStringView(m_text + start, end - start);
    }

    quint32 hash(size_t index) const { return m_entries[index].hash; }

    // How many lines from line `x` on match those of `other` from line `y` on unit for unit,
    // up to `limit`: one compare of memory for a whole stretch of kept lines, where comparing
    // line by line paid a call per line.
    size_t sameAsMemory(size_t x, const StartLines &other, size_t y, size_t limit) const
    {
        const qsizetype start = qsizetype(m_entries[x].start);
        const qsizetype otherStart = qsizetype(other.m_entries[y].start);
        const qsizetype room = std::min(qsizetype(m_entries[x + limit].start) - start,
                                        qsizetype(other.m_entries[y + limit].start) - otherStart);
        const qsizetype equal = equalUnitsAtStart(m_text + start, other.m_text + otherStart, room);
        // A line is the same when it ends at the same distance on both sides, within the stretch.
        size_t count = 0;
        for (; count < limit; ++count) {
            const qsizetype end = qsizetype(m_entries[x + count + 1].start) - start;
            if (end > equal || end != qsizetype(other.m_entries[y + count + 1].start) - otherStart)
                break;
        }
        return count;
    }

    StartLines subspan(size_t from, size_t count) const { return {m_text, m_entries + from, count}; }

private:
    const char16_t *m_text;
    const LineEntry<Offset> *m_entries;
    size_t m_count;
};

} // namespace UnifiedDiffDetail
