#pragma once

#include "Core/Diff/EditRuns.h"
#include "Core/Diff/MiddleLines.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

// The search for the shortest edit script between two stretches of lines. Private to src/Core/Diff.
namespace UnifiedDiffDetail {

// The largest number of insertions and deletions the search looks for before it gives up on
// the middle; past it the answer would take too long to find and be too scattered to read.
inline constexpr qsizetype editDistanceCap = 4000;

inline void appendDeleteAllInsertAll(EditRuns &out, qsizetype n, qsizetype m, qsizetype offsetOld, qsizetype offsetNew)
{
    out.append({Edit::Kind::delete_, offsetOld, -1, n});
    out.append({Edit::Kind::insert, -1, offsetNew, m});
}

// The pass at which a search still running is worth the count that can prove it hopeless (a
// rewrite): by then the passes have cost several times what the count costs, a table entry for
// every line, which would be wasted on a file with a few hundred scattered changes. Never
// later than a quarter of the way to the cap, where the passes' own memory starts to tell.
inline qsizetype passBeforeCounting(qsizetype lineCount)
{
    return std::clamp<qsizetype>(4 * qsizetype(std::sqrt(double(lineCount))), 64, editDistanceCap / 4);
}

// The runs of a walk back along a path, gathered back to front: each run found goes before
// the ones found so far.
class BackwardRuns {
public:
    void prepend(const EditRun &run)
    {
        if (run.count <= 0)
            return;
        if (!m_reversed.empty() && run.continuesWith(m_reversed.back())) {
            EditRun &following = m_reversed.back();
            following.oldIndex = run.oldIndex;
            following.newIndex = run.newIndex;
            following.count += run.count;
            return;
        }
        m_reversed.push_back(run);
    }

    void appendTo(EditRuns &out) const
    {
        for (auto run = m_reversed.rbegin(); run != m_reversed.rend(); ++run)
            out.append(*run);
    }

private:
    std::vector<EditRun> m_reversed;
};

// Myers' greedy forward search, then the walk back along the path it found; appends the edits
// with `offsetOld`/`offsetNew` added, or returns false when the shortest script needs more
// than `cap` insertions and deletions.
//
// Pass D only ever reads the furthest x that pass D - 1 reached on diagonals -(D-1) … D-1
// (every second diagonal), and the walk back from pass d reads just those of pass d - 1. So
// each pass keeps exactly the D + 1 values it writes, entry i holding diagonal 2i - D, instead
// of a copy of the whole frontier: the passes near the cap cost 16 KB each, not 64.
// `Index` is 32 bits whenever the line counts allow.
template <typename Index, typename Lines>
bool appendShortestScript(EditRuns &out, const MiddleLines<Lines> &lines, qsizetype cap, qsizetype offsetOld,
                          qsizetype offsetNew)
{
    const auto n = Index(lines.oldCount());
    const auto m = Index(lines.newCount());
    std::vector<std::vector<Index>> passes;
    const qsizetype countingPass = passBeforeCounting(qsizetype(n) + qsizetype(m));

    std::optional<Index> found;
    for (Index pass = 0; pass <= cap && !found; ++pass) {
        if (pass == countingPass && lines.tooFewShared(cap))
            return false;
        std::vector<Index> &reached = passes.emplace_back(size_t(pass + 1));
        const Index *before = pass > 0 ? passes[size_t(pass - 1)].data() : nullptr;
        for (Index i = 0; i <= pass; ++i) {
            const Index k = 2 * i - pass;
            // Down from diagonal k + 1 (an insertion) at the lowest diagonal, or when k + 1 got
            // further than k - 1; otherwise right from k - 1 (a deletion), which also wins ties.
            Index x;
            if (pass == 0)
                x = 0;
            else if (i == 0)
                x = before[0];
            else if (i == pass)
                x = before[i - 1] + 1;
            else
                x = before[i - 1] < before[i] ? before[i] : before[i - 1] + 1;
            Index y = x - k;
            if (x < n && y < m) {
                const auto run = Index(lines.sameRun(size_t(x), size_t(y)));
                x += run;
                y += run;
            }
            reached[size_t(i)] = x;
            if (x >= n && y >= m) {
                found = pass;
                break;
            }
        }
    }
    if (!found)
        return false;

    BackwardRuns path;
    qsizetype x = n;
    qsizetype y = m;
    for (Index d = *found; d >= 0; --d) {
        // Pass 0 began at (0, 0): its snake runs back there along diagonal 0.
        qsizetype previousX = 0;
        qsizetype previousY = -1;
        if (d > 0) {
            const Index k = Index(x - y);
            const Index i = (k + d) / 2;
            const std::vector<Index> &before = passes[size_t(d - 1)];
            const bool down = k == -d || (k != d && before[size_t(i - 1)] < before[size_t(i)]);
            previousX = down ? before[size_t(i)] : before[size_t(i - 1)];
            previousY = previousX - (down ? k + 1 : k - 1);
        }
        const qsizetype kept = std::max<qsizetype>(0, std::min(x - previousX, y - previousY));
        x -= kept;
        y -= kept;
        path.prepend({Edit::Kind::equal, offsetOld + x, offsetNew + y, kept});
        if (d > 0) {
            if (x == previousX) {
                --y;
                path.prepend({Edit::Kind::insert, -1, offsetNew + y, 1});
            } else {
                --x;
                path.prepend({Edit::Kind::delete_, offsetOld + x, -1, 1});
            }
        }
    }
    path.appendTo(out);
    return true;
}

// The edits between the lines that differ, which stand at `offsetOld` and `offsetNew` in the
// whole line lists.
template <typename Lines>
void appendMiddle(EditRuns &out, const Lines &old, const Lines &new_, qsizetype offsetOld, qsizetype offsetNew)
{
    const auto n = qsizetype(old.size());
    const auto m = qsizetype(new_.size());
    if (n == 0 || m == 0) {
        appendDeleteAllInsertAll(out, n, m, offsetOld, offsetNew);
        return;
    }
    const qsizetype cap = std::min(n + m, editDistanceCap);
    const MiddleLines<Lines> lines(old, new_);

    // A pass reaches at most one step past the furthest point before it, and diagonals stay
    // within ±cap, so x and y = x - k stay below max(n, m) + 2 · cap + 2.
    const bool fits32 = std::max(n, m) + 2 * cap + 2 <= std::numeric_limits<std::int32_t>::max();
    const bool done = fits32 ? appendShortestScript<std::int32_t, Lines>(out, lines, cap, offsetOld, offsetNew)
                             : appendShortestScript<std::int64_t, Lines>(out, lines, cap, offsetOld, offsetNew);
    if (!done)
        appendDeleteAllInsertAll(out, n, m, offsetOld, offsetNew);
}

} // namespace UnifiedDiffDetail
