/*
 * Turns one text into a flat list of styled spans, with nesting expressed as flags on the spans
 * instead of a tree. `AgentMarkdown::spans` builds one reader, whose `spans` walks the characters
 * and asks `inlineMarkup` for a code span, a link or emphasis at each position not yet consumed.
 * Links and emphasis call `spans` again, one level deeper, for what they enclose. Positions count
 * from the start of the whole text at every depth, so nested calls share the index of marks and
 * the index of backtick runs, and only the end bound narrows.
 */
#include "Core/Agent/AgentCharacters.h"
#include "Core/Agent/AgentMarkdown.h"

#include <algorithm>
#include <functional>
#include <map>
#include <vector>

// The inline reader over one text's characters. Every search for a mark looks it up in an index
// of where that mark stands, made once per text on first need, so that no position scans the
// rest of the text again: a text of a hundred thousand unclosed brackets reads in linear time.
class AgentMarkdown::Inline {
public:
    explicit Inline(const QString &text) : m_characters(text) {}

    qsizetype size() const { return m_characters.size(); }
    void spans(qsizetype from, qsizetype to, int depth, QList<PreviewSpan> &out);

private:
    struct Run {
        qsizetype start = 0;
        qsizetype length = 0;
    };

    // The construct at `at` and the position after it, or `at` when there is none.
    qsizetype inlineMarkup(qsizetype at, qsizetype end, int depth, QList<PreviewSpan> &out);
    qsizetype codeSpan(qsizetype at, qsizetype end, QList<PreviewSpan> &out);
    qsizetype link(qsizetype at, qsizetype end, int depth, QList<PreviewSpan> &out);
    std::optional<qsizetype> findMark(QStringView mark, qsizetype from, qsizetype end);
    std::optional<qsizetype> findTicks(qsizetype count, qsizetype from, qsizetype end);
    void indexRuns();
    // The first run at index `first` or later at least `length` long.
    std::optional<qsizetype> runAtLeast(qsizetype first, qsizetype length) const;
    qsizetype longestRun(qsizetype node, qsizetype low, qsizetype high, qsizetype first, qsizetype length) const;
    PreviewSpan plain(qsizetype from, qsizetype to) const { return PreviewSpan::plain(m_characters.text(from, to)); }

    AgentCharacters m_characters;
    // The keys are views and own no characters: a mark given to `findMark` has to outlive the
    // reader, as a string literal does.
    std::map<QStringView, std::vector<qsizetype>> m_marks;
    // In order of start, with at least one other character between two runs; the binary search in
    // `findTicks` relies on it.
    std::vector<Run> m_runs;
    // A max-tree over the run lengths, so the next run long enough is found in a few steps.
    std::vector<qsizetype> m_runTree;
    bool m_runsIndexed = false;
};

QList<PreviewSpan> AgentMarkdown::spans(const QString &text, int depth)
{
    QList<PreviewSpan> out;
    Inline reader(text);
    reader.spans(0, reader.size(), depth, out);
    return out;
}

void AgentMarkdown::Inline::spans(qsizetype from, qsizetype to, int depth, QList<PreviewSpan> &out)
{
    // Ends the recursion: depths 0 to 3 are read for markup, and at 4 the whole range becomes one
    // plain span.
    if (depth > maximumDepth) {
        if (from < to)
            out.append(plain(from, to));
        return;
    }
    qsizetype pending = from;
    qsizetype at = from;
    while (at < to) {
        // Collected apart from `out`, because the plain text before a construct has to go in
        // first, and where it ends is known only once a construct is found. In "a`b`c" position 1
        // gives `next` 4: "a" goes out, then the code "b", and "c" stays pending until the end.
        QList<PreviewSpan> found;
        const qsizetype next = inlineMarkup(at, to, depth, found);
        if (next == at) {
            ++at;
            continue;
        }
        if (pending < at)
            out.append(plain(pending, at));
        out.append(std::move(found));
        at = next;
        pending = next;
    }
    if (pending < to)
        out.append(plain(pending, to));
}

qsizetype AgentMarkdown::Inline::inlineMarkup(qsizetype at, qsizetype end, int depth, QList<PreviewSpan> &out)
{
    const char16_t key = m_characters.key(at);
    if (key == u'`') {
        if (const qsizetype next = codeSpan(at, end, out); next != at)
            return next;
    }
    if (key == u'[') {
        if (const qsizetype next = link(at, end, depth, out); next != at)
            return next;
    }
    for (const Emphasis &row : emphasis) {
        // The opening marker must fit before `end`, so a nested range never takes part of the mark
        // that closes the range around it.
        if (key != row.marker[0].unicode() || at + row.marker.size() > end || !m_characters.startsWith(at, row.marker))
            continue;
        const qsizetype inner = at + row.marker.size();
        const auto close = findMark(row.marker, inner, end);
        // Two marks with nothing between them are no emphasis. The search does not go on to a
        // later closing mark; the next row is tried instead.
        if (!close || *close <= inner)
            continue;
        const qsizetype first = out.size();
        spans(inner, *close, depth + 1, out);
        // Combined with what deeper levels have set, so a span inside two emphases carries the
        // flags of both.
        for (qsizetype i = first; i < out.size(); ++i) {
            out[i].isBold = out[i].isBold || row.isBold;
            out[i].isItalic = out[i].isItalic || row.isItalic;
            out[i].isStruckThrough = out[i].isStruckThrough || row.isStruckThrough;
        }
        return *close + row.marker.size();
    }
    return at;
}

// The first run at least as long as the opening one closes the span, and only as many ticks as
// opened it are consumed: in "`a``" reading goes on at the last tick. Without a closing run the
// caller moves one tick on and tries a shorter opening, so "```a``" reads as a plain tick and then
// the code "a".
qsizetype AgentMarkdown::Inline::codeSpan(qsizetype at, qsizetype end, QList<PreviewSpan> &out)
{
    qsizetype ticks = 0;
    while (at + ticks < end && m_characters.key(at + ticks) == u'`')
        ++ticks;
    const auto close = findTicks(ticks, at + ticks, end);
    if (!close)
        return at;
    PreviewSpan span = plain(at + ticks, *close);
    span.isCode = true;
    out.append(std::move(span));
    return *close + ticks;
}

qsizetype AgentMarkdown::Inline::link(qsizetype at, qsizetype end, int depth, QList<PreviewSpan> &out)
{
    // The first "]" ends the label, so brackets do not nest. In "[a](b)" the label ends at 2, the
    // target runs from 4 to 5, and reading goes on at 6.
    const auto labelEnd = findMark(u"]", at + 1, end);
    if (!labelEnd || *labelEnd + 1 >= end || m_characters.key(*labelEnd + 1) != u'(')
        return at;
    const auto targetEnd = findMark(u")", *labelEnd + 2, end);
    if (!targetEnd)
        return at;
    const QString url = m_characters.text(*labelEnd + 2, *targetEnd);
    const qsizetype first = out.size();
    // An empty label would leave nothing to show, so the target itself becomes the text.
    if (*labelEnd == at + 1)
        out.append(PreviewSpan::plain(url));
    else
        spans(at + 1, *labelEnd, depth + 1, out);
    for (qsizetype i = first; i < out.size(); ++i)
        out[i].link = url;
    return *targetEnd + 1;
}

std::optional<qsizetype> AgentMarkdown::Inline::findMark(QStringView mark, qsizetype from, qsizetype end)
{
    auto entry = m_marks.find(mark);
    if (entry == m_marks.end()) {
        std::vector<qsizetype> positions;
        // Overlapping places are all recorded, "**" standing at 0 and 1 in "***", since a search
        // may start at either. The scan leaves them sorted, as the binary search below needs.
        for (qsizetype i = 0; i + mark.size() <= size(); ++i) {
            if (m_characters.startsWith(i, mark))
                positions.push_back(i);
        }
        entry = m_marks.emplace(mark, std::move(positions)).first;
    }
    const auto &positions = entry->second;
    const auto found = std::lower_bound(positions.begin(), positions.end(), from);
    // When the nearest mark reaches past `end`, the later ones do too, so looking further is
    // pointless.
    if (found == positions.end() || *found + mark.size() > end)
        return std::nullopt;
    return *found;
}

std::optional<qsizetype> AgentMarkdown::Inline::findTicks(qsizetype count, qsizetype from, qsizetype end)
{
    indexRuns();
    // The run holding `from`, or the first after it.
    auto run = std::lower_bound(m_runs.begin(), m_runs.end(), from,
                                [](const Run &r, qsizetype position) { return r.start + r.length <= position; });
    if (run == m_runs.end())
        return std::nullopt;
    std::optional<qsizetype> found;
    // Only the rest of a run that began before `from` counts: of a run at 4 with length 3, two
    // ticks are left from 5. Whether or not that is enough, the tree search then starts at the
    // next whole run.
    if (run->start < from) {
        if (run->start + run->length - from >= count)
            found = from;
        ++run;
    }
    if (!found) {
        if (const auto index = runAtLeast(run - m_runs.begin(), count))
            found = m_runs[size_t(*index)].start;
    }
    if (!found || *found + count > end)
        return std::nullopt;
    return found;
}

void AgentMarkdown::Inline::indexRuns()
{
    if (m_runsIndexed)
        return;
    m_runsIndexed = true;
    for (qsizetype i = 0; i < size(); ++i) {
        if (m_characters.key(i) != u'`')
            continue;
        qsizetype end = i + 1;
        while (end < size() && m_characters.key(end) == u'`')
            ++end;
        m_runs.push_back({i, end - i});
        i = end;
    }
    const qsizetype count = qsizetype(m_runs.size());
    // The root is node 1 and the children of n are 2n and 2n + 1; four times the number of runs
    // leaves room for uneven halving.
    m_runTree.assign(size_t(4 * std::max<qsizetype>(count, 1)), 0);
    // Bottom-up over an implicit tree: leaves in order, each inner node the longer child.
    std::function<void(qsizetype, qsizetype, qsizetype)> build = [&](qsizetype node, qsizetype low, qsizetype high) {
        if (high - low == 1) {
            m_runTree[size_t(node)] = m_runs[size_t(low)].length;
            return;
        }
        const qsizetype middle = (low + high) / 2;
        build(2 * node, low, middle);
        build(2 * node + 1, middle, high);
        m_runTree[size_t(node)] = std::max(m_runTree[size_t(2 * node)], m_runTree[size_t(2 * node + 1)]);
    };
    if (count > 0)
        build(1, 0, count);
}

std::optional<qsizetype> AgentMarkdown::Inline::runAtLeast(qsizetype first, qsizetype length) const
{
    const qsizetype count = qsizetype(m_runs.size());
    if (first >= count)
        return std::nullopt;
    const qsizetype index = longestRun(1, 0, count, first, length);
    return index < 0 ? std::nullopt : std::optional(index);
}

// Gives the leftmost run from `first` on that is long enough, not the longest, or -1. With lengths
// 1, 3, 2, `first` 1 and `length` 2, the left half ends before `first` and is dropped, and the
// right half yields index 1.
qsizetype AgentMarkdown::Inline::longestRun(qsizetype node, qsizetype low, qsizetype high, qsizetype first,
                                            qsizetype length) const
{
    if (high <= first || m_runTree[size_t(node)] < length)
        return -1;
    if (high - low == 1)
        return low;
    const qsizetype middle = (low + high) / 2;
    const qsizetype left = longestRun(2 * node, low, middle, first, length);
    return left >= 0 ? left : longestRun(2 * node + 1, middle, high, first, length);
}

std::optional<qsizetype> AgentMarkdown::find(QStringView needle, const AgentCharacters &characters, qsizetype from,
                                             qsizetype end)
{
    if (needle.isEmpty())
        return std::nullopt;
    // A negative `from` counts as 0.
    for (qsizetype i = std::max<qsizetype>(from, 0); i + needle.size() <= end; ++i) {
        if (characters.startsWith(i, needle))
            return i;
    }
    return std::nullopt;
}
