/*
 * Keeps coloured half-open ranges in one vector, with `m_live` counting the runs that are not
 * dead. Adding a colour first removes whatever lies in its range, which is what keeps live runs
 * from overlapping. Lookups and changes start at the index `firstRunEndingAfter` gives and walk
 * forward past dead runs. Positions refer to the text as it stands, so edits have to be applied in
 * the order they happen.
 */
#include "Text/TextLayoutBackgroundRuns.h"

#include <algorithm>

size_t TextLayoutBackgroundRuns::firstRunEndingAfter(qsizetype offset) const
{
    // Runs are sorted by start and do not overlap, so only the one before the first run that
    // starts after `offset` can still reach it.
    auto it = std::upper_bound(m_runs.begin(), m_runs.end(), offset,
                               [](qsizetype value, const Run &run) { return value < run.start; });
    size_t index = size_t(it - m_runs.begin());
    // Steps back over dead runs to reach the live one before them, so the answer may itself be a
    // dead run and callers have to check. With runs 0–5, a dead one at 10 and 20–25, offset 12
    // answers index 1.
    while (index > 0) {
        const Run &before = m_runs[index - 1];
        if (before.end > offset || before.end == before.start) {
            --index;
            if (before.end > offset)
                break;
        } else {
            break;
        }
    }
    return index;
}

void TextLayoutBackgroundRuns::kill(Run &run)
{
    if (run.end != run.start) {
        run.end = run.start;
        --m_live;
    }
}

void TextLayoutBackgroundRuns::sweepIfSparse()
{
    // Of 100 runs, 51 live ones leave the vector alone and 50 have it compacted. A sweep shifts
    // the runs that stay, so indexes taken before it are stale; `add` looks up its place only
    // after `remove` for this reason.
    if (m_runs.size() < 64 || m_live * 2 > m_runs.size())
        return;
    std::erase_if(m_runs, [](const Run &run) { return run.end == run.start; });
}

void TextLayoutBackgroundRuns::add(TextRange range, const QColor &color)
{
    if (range.isEmpty() || range.location < 0)
        return;
    remove(range);
    const Run run{range.location, range.end(), color};
    if (m_runs.empty() || m_runs.back().start <= run.start) {
        m_runs.push_back(run);
    } else {
        auto at = std::upper_bound(m_runs.begin(), m_runs.end(), run.start,
                                   [](qsizetype value, const Run &r) { return value < r.start; });
        m_runs.insert(at, run);
    }
    ++m_live;
}

void TextLayoutBackgroundRuns::remove(TextRange range)
{
    if (range.isEmpty() || m_live == 0)
        return;
    const qsizetype start = range.location;
    const qsizetype end = range.end();
    for (size_t i = firstRunEndingAfter(start); i < m_runs.size() && m_runs[i].start < end; ++i) {
        Run &run = m_runs[i];
        if (run.end == run.start || run.end <= start)
            continue;
        if (run.start >= start && run.end <= end) {
            kill(run);
        } else if (run.start < start && run.end > end) {
            // Cutting 3–6 out of 0–10 leaves 0–3 and the tail 6–10. The tail is copied out first
            // because the insertion may move the vector's storage and leave `run` dangling.
            const Run tail{end, run.end, run.color};
            run.end = start;
            m_runs.insert(m_runs.begin() + qsizetype(i) + 1, tail);
            ++m_live;
            break;
        } else if (run.start < start) {
            run.end = start;
        } else {
            run.start = end;
        }
    }
    sweepIfSparse();
}

void TextLayoutBackgroundRuns::clear()
{
    m_runs.clear();
    m_live = 0;
}

QColor TextLayoutBackgroundRuns::colorAt(qsizetype offset, TextRange *effectiveRange) const
{
    for (size_t i = firstRunEndingAfter(offset); i < m_runs.size() && m_runs[i].start <= offset; ++i) {
        const Run &run = m_runs[i];
        if (run.start <= offset && offset < run.end) {
            if (effectiveRange)
                *effectiveRange = TextRange::fromBounds(run.start, run.end);
            return run.color;
        }
    }
    if (effectiveRange)
        *effectiveRange = TextRange{offset, 0};
    return {};
}

void TextLayoutBackgroundRuns::visit(TextRange range,
                                     const std::function<void(TextRange run, const QColor &color)> &visitor) const
{
    if (m_live == 0)
        return;
    const qsizetype end = range.end();
    for (size_t i = firstRunEndingAfter(range.location); i < m_runs.size() && m_runs[i].start < end; ++i) {
        const Run &run = m_runs[i];
        const qsizetype from = std::max(run.start, range.location);
        const qsizetype to = std::min(run.end, end);
        // A dead run clips to nothing here. The visitor must not change the runs, as the loop
        // holds a reference into the vector.
        if (from < to)
            visitor(TextRange::fromBounds(from, to), run.color);
    }
}

void TextLayoutBackgroundRuns::applyEdit(qsizetype location, qsizetype oldLength, qsizetype newLength)
{
    if (m_runs.empty())
        return;
    const qsizetype oldEnd = location + oldLength;
    const qsizetype delta = newLength - oldLength;
    std::vector<Run> tails;
    // Every run that starts inside the replaced range ends up starting right after the new
    // text, so the runs stay in order without a sort.
    const qsizetype after = location + newLength;
    for (size_t i = firstRunEndingAfter(location); i < m_runs.size(); ++i) {
        Run &run = m_runs[i];
        // An insertion at a run's first character moves the whole run and one at its end leaves it
        // alone, so text typed at either edge is not coloured.
        if (run.start >= oldEnd) {
            run.start += delta;
            run.end += delta;
            continue;
        }
        if (run.end == run.start) {
            if (run.start >= location)
                run.start = run.end = after;
            continue;
        }
        const bool keepsHead = run.start < location;
        const bool keepsTail = run.end > oldEnd;
        // New text inside a run splits it: one unit typed at 4 in 0–10 gives 0–4 and 5–11. Tails
        // wait until the loop is done, since inserting here would shift the runs under it.
        if (keepsHead && keepsTail)
            tails.push_back(Run{after, run.end + delta, run.color});
        if (keepsHead) {
            run.end = location;
        } else if (keepsTail) {
            run.start = after;
            run.end += delta;
        } else {
            // `kill` would leave the run at its old start; it has to move behind the new text as
            // well, so the live count is lowered by hand.
            run.start = run.end = after;
            --m_live;
        }
    }
    for (const Run &tail : tails) {
        auto at = std::upper_bound(m_runs.begin(), m_runs.end(), tail.start,
                                   [](qsizetype value, const Run &r) { return value < r.start; });
        m_runs.insert(at, tail);
        ++m_live;
    }
    sweepIfSparse();
}
