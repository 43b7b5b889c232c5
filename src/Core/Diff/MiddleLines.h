#pragma once

#include "Core/Diff/LineHasher.h"

#include <algorithm>
#include <vector>

// The lines the shortest-script search reads. Private to src/Core/Diff.
namespace UnifiedDiffDetail {

// The lines between the common first and last ones, as the search reads them. `Lines` is
// `ViewLines` or `StartLines`: size(), [] giving a line's view, and hash().
template <typename Lines>
class MiddleLines {
public:
    MiddleLines(const Lines &old, const Lines &new_) : m_old(old), m_new(new_) {}

    bool same(size_t x, size_t y) const { return m_old.hash(x) == m_new.hash(y) && sameLine(m_old[x], m_new[y]); }

    // How many lines are the same from old line x and new line y on (both within the lines):
    // a snake's length.
    size_t sameRun(size_t x, size_t y) const
    {
        const size_t limit = std::min(m_old.size() - x, m_new.size() - y);
        size_t run = 0;
        while (run < limit && same(x + run, y + run)) {
            ++run;
            // Only a stretch that goes on past this line is worth comparing as memory.
            if (run < limit && m_old.hash(x + run) == m_new.hash(y + run))
                run += m_old.sameAsMemory(x + run, m_new, y + run, limit - run);
        }
        return run;
    }

    // Whether even keeping every line the two sides have in common, counted with repeats, would
    // leave more than `cap` changes, in which case no search can succeed. Lines with equal
    // hashes count as in common: a collision only makes the answer "no" more often.
    bool tooFewShared(qsizetype cap) const
    {
        struct Count {
            quint32 hash;
            qint32 oldCount;
            qint32 newCount;
        };
        size_t capacity = 16;
        while (capacity < 2 * (m_old.size() + m_new.size()))
            capacity *= 2;
        std::vector<Count> counts(capacity, Count{0, 0, 0});
        const auto countOf = [&counts, mask = capacity - 1](quint32 hash) -> Count & {
            for (size_t at = (hash * 0x9E3779B1u) & mask;; at = (at + 1) & mask) {
                Count &entry = counts[at];
                if ((entry.oldCount == 0 && entry.newCount == 0) || entry.hash == hash) {
                    entry.hash = hash;
                    return entry;
                }
            }
        };
        for (size_t i = 0; i < m_old.size(); ++i)
            ++countOf(m_old.hash(i)).oldCount;
        for (size_t i = 0; i < m_new.size(); ++i)
            ++countOf(m_new.hash(i)).newCount;
        qsizetype shared = 0;
        for (const Count &entry : counts)
            shared += std::min(entry.oldCount, entry.newCount);
        return qsizetype(m_old.size() + m_new.size()) - 2 * shared > cap;
    }

    qsizetype oldCount() const { return qsizetype(m_old.size()); }
    qsizetype newCount() const { return qsizetype(m_new.size()); }

private:
    const Lines &m_old;
    const Lines &m_new;
};

} // namespace UnifiedDiffDetail
