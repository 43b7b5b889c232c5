// Reading unified diff text into the rows of the side-by-side view.

#include "Core/Diff/UnifiedDiff.h"

#include "Core/Diff/UnifiedDiffLines.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

// Reading stops adding lines once this many rows exist, so a huge diff cannot stall the view.
constexpr qsizetype rowCap = 20000;

// A hunk header's starts and heading; its counts are not needed to number the lines.
struct Hunk {
    qsizetype oldStart = 0;
    qsizetype newStart = 0;
    std::optional<QString> heading;
};

// A decimal integer with an optional sign and nothing else, or none (also when it overflows).
std::optional<qsizetype> decimal(QStringView text)
{
    bool negative = false;
    if (!text.isEmpty() && (text.front() == u'+' || text.front() == u'-')) {
        negative = text.front() == u'-';
        text = text.sliced(1);
    }
    if (text.isEmpty())
        return std::nullopt;
    // Accumulated negatively so the most negative value reads too.
    qsizetype value = 0;
    for (const QChar unit : text) {
        if (unit < u'0' || unit > u'9')
            return std::nullopt;
        if (__builtin_mul_overflow(value, 10, &value) || __builtin_sub_overflow(value, unit.unicode() - u'0', &value))
            return std::nullopt;
    }
    if (!negative && value == std::numeric_limits<qsizetype>::min())
        return std::nullopt;
    return negative ? value : -value;
}

bool isSpaceOrTab(QChar unit)
{
    return unit == u' ' || unit == u'\t';
}

// A line that starts with "@@" read as a hunk header, or none when it lacks the closing "@@"
// or either start.
std::optional<Hunk> parseHunkHeader(QStringView line)
{
    const qsizetype close = line.indexOf(u"@@", 2);
    if (close < 0)
        return std::nullopt;
    std::optional<qsizetype> oldStart;
    std::optional<qsizetype> newStart;
    for (const QStringView piece : line.sliced(2, close - 2).split(u' ', Qt::SkipEmptyParts)) {
        const QList<QStringView> parts = piece.sliced(1).split(u',', Qt::SkipEmptyParts);
        if (parts.isEmpty())
            continue;
        const std::optional<qsizetype> start = decimal(parts.front());
        if (!start)
            continue;
        if (piece.front() == u'-')
            oldStart = start;
        else if (piece.front() == u'+')
            newStart = start;
    }
    if (!oldStart || !newStart)
        return std::nullopt;

    QStringView rest = line.sliced(close + 2);
    while (!rest.isEmpty() && isSpaceOrTab(rest.front()))
        rest = rest.sliced(1);
    while (!rest.isEmpty() && isSpaceOrTab(rest.back()))
        rest.chop(1);
    return Hunk{*oldStart, *newStart, rest.isEmpty() ? std::nullopt : std::optional(rest.toString())};
}

// Line numbers come from the diff text, which may say anything: they stop at the largest value
// rather than overflow.
void advance(qsizetype &lineNumber)
{
    if (lineNumber < std::numeric_limits<qsizetype>::max())
        ++lineNumber;
}

class RowReader {
public:
    std::vector<DiffRow> rows;

    // Returns false once no more lines are wanted.
    bool read(QStringView line)
    {
        if (qsizetype(rows.size()) >= rowCap)
            return false;
        if (line.startsWith(u"@@")) {
            flush();
            if (std::optional<Hunk> hunk = parseHunkHeader(line)) {
                if (m_seenHunk)
                    append(DiffRow::Kind::gap, std::nullopt, std::nullopt, std::move(hunk->heading), std::nullopt);
                m_old = hunk->oldStart;
                m_new = hunk->newStart;
                m_seenHunk = true;
            }
            return true;
        }
        if (!m_seenHunk || line.startsWith(u'\\'))
            return true;
        // Some tools strip the trailing space of an empty kept line.
        const QChar marker = line.isEmpty() ? u' ' : line.front();
        const QStringView text = line.isEmpty() ? line : line.sliced(1);
        switch (marker.unicode()) {
        case u'-':
            m_removed.push_back({m_old, text.toString()});
            advance(m_old);
            break;
        case u'+':
            m_added.push_back({m_new, text.toString()});
            advance(m_new);
            break;
        case u' ': {
            flush();
            QString shared = text.toString();
            append(DiffRow::Kind::context, DiffLine{m_old, shared}, DiffLine{m_new, shared}, std::nullopt,
                   std::nullopt);
            advance(m_old);
            advance(m_new);
            break;
        }
        default:
            break;
        }
        return true;
    }

    // Pairs the pending removed lines with the pending added lines, one row each.
    void flush()
    {
        if (m_removed.empty() && m_added.empty())
            return;
        const size_t count = std::max(m_removed.size(), m_added.size());
        for (size_t i = 0; i < count; ++i) {
            std::optional<DiffLine> left = i < m_removed.size() ? std::optional(std::move(m_removed[i])) : std::nullopt;
            std::optional<DiffLine> right = i < m_added.size() ? std::optional(std::move(m_added[i])) : std::nullopt;
            const DiffRow::Kind kind = left && right ? DiffRow::Kind::changed
                                       : left        ? DiffRow::Kind::removed
                                                     : DiffRow::Kind::added;
            append(kind, std::move(left), std::move(right), std::nullopt, m_block);
        }
        m_removed.clear();
        m_added.clear();
        ++m_block;
    }

private:
    void append(DiffRow::Kind kind, std::optional<DiffLine> left, std::optional<DiffLine> right,
                std::optional<QString> heading, std::optional<qsizetype> block)
    {
        rows.push_back({qsizetype(rows.size()), kind, std::move(left), std::move(right), std::move(heading), block});
    }

    qsizetype m_old = 0;
    qsizetype m_new = 0;
    bool m_seenHunk = false;
    std::vector<DiffLine> m_removed;
    std::vector<DiffLine> m_added;
    qsizetype m_block = 0;
};

} // namespace

namespace UnifiedDiff {

std::vector<DiffRow> rows(QStringView text)
{
    // A final "\n" ends the last line of the last hunk; it starts no empty line after it.
    RowReader reader;
    UnifiedDiffLines::forEachLine(text, [&reader](QStringView line) { return reader.read(line); });
    reader.flush();
    return std::move(reader.rows);
}

} // namespace UnifiedDiff
