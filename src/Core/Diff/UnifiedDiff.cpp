#include "Core/Diff/UnifiedDiff.h"

#include <algorithm>
#include <cstring>
#include <cstdint>
#include <deque>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Edit = UnifiedDiff::Edit;

// The largest number of insertions and deletions the search looks for before it gives up on
// the middle; past it the answer would take too long to find and be too scattered to read.
constexpr qsizetype editDistanceCap = 4000;

// Reading stops adding lines once this many rows exist, so a huge diff cannot stall the view.
constexpr qsizetype rowCap = 20000;

// Calls `onLine` with each line of `text` split at "\n": none for an empty text, and a final
// "\n" ends the last line rather than starting an empty one.
template <typename OnLine>
void forEachLine(QStringView text, OnLine &&onLine)
{
    qsizetype start = 0;
    while (start < text.size()) {
        const qsizetype end = text.indexOf(u'\n', start);
        if (end < 0) {
            onLine(text.sliced(start));
            return;
        }
        if (!onLine(text.sliced(start, end - start)))
            return;
        start = end + 1;
    }
}

// --- Comparing lines ---------------------------------------------------------------------------

// Text below U+0300 holds no combining marks and nothing that composes, so it is already in
// its normalised form; almost every line of code is, and skips normalising.
bool isTriviallyNormalized(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar unit) { return unit.unicode() < 0x300; });
}

bool sameLine(const QString &a, const QString &b)
{
    if (a == b)
        return true;
    if (isTriviallyNormalized(a) && isTriviallyNormalized(b))
        return false;
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

// Gives every line a small number, the same for canonically equivalent lines, so the search
// compares integers and can count the lines the two sides share. An open-addressing table with
// a hash that also tells whether the line is plain Latin-1: this runs over every differing line
// of both texts, and a general-purpose hash table made up most of a long diff's time.
class LineNumbering {
public:
    explicit LineNumbering(qsizetype expectedLines)
    {
        size_t capacity = 16;
        while (capacity < size_t(expectedLines) * 2)
            capacity *= 2;
        m_slots.assign(capacity, Slot{0, -1});
        m_mask = capacity - 1;
        m_keys.reserve(size_t(expectedLines));
    }

    qint32 idOf(const QString &line)
    {
        auto [hash, latin1] = hashOf(line);
        if (latin1 || isTriviallyNormalized(line))
            return idOf(line, hash);
        QString normalized = line.normalized(QString::NormalizationForm_C);
        hash = hashOf(normalized).first;
        const qint32 id = idOf(normalized, hash);
        // A new key must outlive the table: keep the normalised copy it views.
        if (m_keys[size_t(id)].data() == normalized.data())
            m_normalizedKeys.push_back(std::move(normalized));
        return id;
    }

    qsizetype count() const { return qsizetype(m_keys.size()); }

private:
    struct Slot {
        quint32 tag;
        qint32 id;
    };

    // A multiplicative hash over four units at a time, and whether every unit was below 256.
    static std::pair<quint64, bool> hashOf(QStringView text)
    {
        constexpr quint64 multiplier = 0x9E3779B97F4A7C15ull;
        const char16_t *units = text.utf16();
        const qsizetype size = text.size();
        quint64 hash = quint64(size) * multiplier;
        quint64 highBytes = 0;
        qsizetype i = 0;
        for (; i + 4 <= size; i += 4) {
            quint64 word;
            std::memcpy(&word, units + i, sizeof word);
            highBytes |= word;
            hash = (hash ^ word) * multiplier;
            hash ^= hash >> 29;
        }
        for (; i < size; ++i) {
            highBytes |= units[i];
            hash = (hash ^ units[i]) * multiplier;
            hash ^= hash >> 29;
        }
        hash = (hash ^ (hash >> 32)) * multiplier;
        return {hash ^ (hash >> 29), (highBytes & 0xFF00FF00FF00FF00ull) == 0};
    }

    qint32 idOf(QStringView key, quint64 hash)
    {
        const auto tag = quint32(hash >> 32);
        for (size_t at = size_t(hash) & m_mask;; at = (at + 1) & m_mask) {
            Slot &slot = m_slots[at];
            if (slot.id < 0) {
                slot = {tag, qint32(m_keys.size())};
                m_keys.push_back(key);
                return slot.id;
            }
            if (slot.tag == tag && m_keys[size_t(slot.id)] == key)
                return slot.id;
        }
    }

    std::vector<Slot> m_slots;
    size_t m_mask = 0;
    // Each id's line: a view of the caller's line, or of a normalised copy kept here.
    std::vector<QStringView> m_keys;
    std::deque<QString> m_normalizedKeys;
};

// --- Search ------------------------------------------------------------------------------------

void appendDeleteAllInsertAll(std::vector<Edit> &out, qsizetype n, qsizetype m, qsizetype offsetOld,
                              qsizetype offsetNew)
{
    for (qsizetype k = 0; k < n; ++k)
        out.push_back(Edit::delete_(offsetOld + k));
    for (qsizetype k = 0; k < m; ++k)
        out.push_back(Edit::insert(offsetNew + k));
}

// Myers' greedy forward search over lines given as numbers, then the walk back along the path
// it found; appends the edits with `offsetOld`/`offsetNew` added, or returns false when the
// shortest script needs more than `cap` insertions and deletions.
//
// Pass D only ever reads the furthest x that pass D - 1 reached on diagonals -(D-1) … D-1
// (every second diagonal), and the walk back from pass d reads just those of pass d - 1. So
// each pass keeps exactly the D + 1 values it writes, entry i holding diagonal 2i - D, instead
// of a copy of the whole frontier: the passes near the cap cost 16 KB each, not 64.
// `Index` is 32 bits whenever the line counts allow.
template <typename Index>
bool appendShortestScript(std::vector<Edit> &out, const std::vector<qint32> &a, const std::vector<qint32> &b,
                          qsizetype cap, qsizetype offsetOld, qsizetype offsetNew)
{
    const auto n = Index(a.size());
    const auto m = Index(b.size());
    std::vector<std::vector<Index>> passes;
    passes.reserve(size_t(cap + 1));

    std::optional<Index> found;
    for (Index pass = 0; pass <= cap && !found; ++pass) {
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
            while (x < n && y < m && a[size_t(x)] == b[size_t(y)]) {
                ++x;
                ++y;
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

    const size_t firstNew = out.size();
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
        while (x > previousX && y > previousY) {
            out.push_back(Edit::equal(offsetOld + x - 1, offsetNew + y - 1));
            --x;
            --y;
        }
        if (d > 0) {
            if (x == previousX) {
                out.push_back(Edit::insert(offsetNew + y - 1));
                --y;
            } else {
                out.push_back(Edit::delete_(offsetOld + x - 1));
                --x;
            }
        }
    }
    std::reverse(out.begin() + qsizetype(firstNew), out.end());
    return true;
}

// The edits between the lines that differ: old[offsetOld, offsetOld + n) against
// new[offsetNew, offsetNew + m).
void appendMiddle(std::vector<Edit> &out, const QStringList &old, const QStringList &new_, qsizetype offsetOld,
                  qsizetype n, qsizetype offsetNew, qsizetype m)
{
    if (n == 0 || m == 0) {
        appendDeleteAllInsertAll(out, n, m, offsetOld, offsetNew);
        return;
    }
    const qsizetype cap = std::min(n + m, editDistanceCap);

    LineNumbering numbering(n + m);
    std::vector<qint32> a(static_cast<size_t>(n));
    std::vector<qint32> b(static_cast<size_t>(m));
    for (qsizetype i = 0; i < n; ++i)
        a[size_t(i)] = numbering.idOf(old[offsetOld + i]);
    for (qsizetype i = 0; i < m; ++i)
        b[size_t(i)] = numbering.idOf(new_[offsetNew + i]);

    // No script keeps more lines than the two sides have in common counted with repeats, so
    // when even that many would leave more than `cap` changes the search cannot succeed: a
    // rewrite gets its answer without running every pass.
    std::vector<qint32> oldCounts(static_cast<size_t>(numbering.count()));
    std::vector<qint32> newCounts(static_cast<size_t>(numbering.count()));
    for (const qint32 id : a)
        ++oldCounts[size_t(id)];
    for (const qint32 id : b)
        ++newCounts[size_t(id)];
    qsizetype shared = 0;
    for (size_t id = 0; id < oldCounts.size(); ++id)
        shared += std::min(oldCounts[id], newCounts[id]);
    if (n + m - 2 * shared > cap) {
        appendDeleteAllInsertAll(out, n, m, offsetOld, offsetNew);
        return;
    }

    // A pass reaches at most one step past the furthest point before it, and diagonals stay
    // within ±cap, so x and y = x - k stay below max(n, m) + 2 · cap + 2.
    const bool fits32 = std::max(n, m) + 2 * cap + 2 <= std::numeric_limits<std::int32_t>::max();
    const bool done = fits32 ? appendShortestScript<std::int32_t>(out, a, b, cap, offsetOld, offsetNew)
                             : appendShortestScript<std::int64_t>(out, a, b, cap, offsetOld, offsetNew);
    if (!done)
        appendDeleteAllInsertAll(out, n, m, offsetOld, offsetNew);
}

// --- Reading -----------------------------------------------------------------------------------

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

// --- Writing -----------------------------------------------------------------------------------

// A hunk side's range: "start,count", the start alone for one line, and for no lines the
// line the hunk follows (0 at the very start) with ",0".
void appendRange(QString &out, qsizetype position, qsizetype count)
{
    if (count == 0) {
        out += QString::number(position) + u",0";
        return;
    }
    out += QString::number(position + 1);
    if (count > 1)
        out += u',' + QString::number(count);
}

} // namespace

namespace UnifiedDiff {

QStringList lines(QStringView text)
{
    QStringList result;
    forEachLine(text, [&result](QStringView line) {
        result.append(line.toString());
        return true;
    });
    return result;
}

std::vector<Edit> script(const QStringList &old, const QStringList &new_)
{
    const qsizetype n = old.size();
    const qsizetype m = new_.size();
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && sameLine(old[prefix], new_[prefix]))
        ++prefix;
    qsizetype suffix = 0;
    if (prefix < n) {
        while (suffix < n - prefix && suffix < m - prefix && sameLine(old[n - 1 - suffix], new_[m - 1 - suffix]))
            ++suffix;
    }

    std::vector<Edit> edits;
    edits.reserve(size_t(std::max(n, m)));
    for (qsizetype i = 0; i < prefix; ++i)
        edits.push_back(Edit::equal(i, i));
    appendMiddle(edits, old, new_, prefix, n - suffix - prefix, prefix, m - suffix - prefix);
    for (qsizetype j = 0; j < suffix; ++j)
        edits.push_back(Edit::equal(n - suffix + j, m - suffix + j));
    return edits;
}

QString assemble(const std::vector<Edit> &edits, const QStringList &old, const QStringList &new_, qsizetype context)
{
    context = std::max<qsizetype>(context, 0);
    const auto count = qsizetype(edits.size());

    // Where each edit starts on either side.
    std::vector<qsizetype> oldAt(edits.size());
    std::vector<qsizetype> newAt(edits.size());
    std::vector<qsizetype> changes;
    qsizetype oldPosition = 0;
    qsizetype newPosition = 0;
    for (qsizetype i = 0; i < count; ++i) {
        oldAt[size_t(i)] = oldPosition;
        newAt[size_t(i)] = newPosition;
        const Edit::Kind kind = edits[size_t(i)].kind;
        if (kind != Edit::Kind::insert)
            ++oldPosition;
        if (kind != Edit::Kind::delete_)
            ++newPosition;
        if (kind != Edit::Kind::equal)
            changes.push_back(i);
    }
    if (changes.empty())
        return {};

    // Ranges of edit indices, each change with up to `context` edits on either side.
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype start = std::max<qsizetype>(0, changes.front() - context);
    qsizetype end = std::min(changes.front() + context, count - 1);
    for (auto change = changes.begin() + 1; change != changes.end(); ++change) {
        if (*change - context > end + 1) {
            ranges.emplace_back(start, end);
            start = std::max<qsizetype>(0, *change - context);
        }
        end = std::min(*change + context, count - 1);
    }
    ranges.emplace_back(start, end);

    QString out;
    for (const auto &[lo, hi] : ranges) {
        qsizetype oldCount = 0;
        qsizetype newCount = 0;
        for (qsizetype i = lo; i <= hi; ++i) {
            oldCount += edits[size_t(i)].kind != Edit::Kind::insert;
            newCount += edits[size_t(i)].kind != Edit::Kind::delete_;
        }
        out += u"@@ -";
        appendRange(out, oldAt[size_t(lo)], oldCount);
        out += u" +";
        appendRange(out, newAt[size_t(lo)], newCount);
        out += u" @@\n";
        for (qsizetype i = lo; i <= hi; ++i) {
            const Edit &edit = edits[size_t(i)];
            switch (edit.kind) {
            case Edit::Kind::equal:
                out += u' ' + old[edit.oldIndex] + u'\n';
                break;
            case Edit::Kind::delete_:
                out += u'-' + old[edit.oldIndex] + u'\n';
                break;
            case Edit::Kind::insert:
                out += u'+' + new_[edit.newIndex] + u'\n';
                break;
            }
        }
    }
    return out;
}

std::vector<DiffRow> rows(QStringView text)
{
    // A final "\n" ends the last line of the last hunk; it starts no empty line after it.
    RowReader reader;
    forEachLine(text, [&reader](QStringView line) { return reader.read(line); });
    reader.flush();
    return std::move(reader.rows);
}

} // namespace UnifiedDiff
