#include "Core/Diff/UnifiedDiff.h"

#include "Core/Diff/UnifiedDiffLines.h"
#include "Core/TextFiles/TextFileIO.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace {

using Edit = UnifiedDiff::Edit;

// The largest number of insertions and deletions the search looks for before it gives up on
// the middle; past it the answer would take too long to find and be too scattered to read.
constexpr qsizetype editDistanceCap = 4000;

// --- Comparing lines ---------------------------------------------------------------------------

// Text below U+0300 holds no combining marks and nothing that composes, so it is already in
// its normalised form; almost every line of code is, and skips normalising.
bool isTriviallyNormalized(QStringView line)
{
    return std::all_of(line.begin(), line.end(), [](QChar unit) { return unit.unicode() < 0x300; });
}

bool sameLine(QStringView a, QStringView b)
{
    if (a == b)
        return true;
    if (isTriviallyNormalized(a) && isTriviallyNormalized(b))
        return false;
    return a.toString().normalized(QString::NormalizationForm_C) == b.toString().normalized(QString::NormalizationForm_C);
}

// A multiplicative hash over four units at a time, and whether every unit was below 256.
std::pair<quint64, bool> hashOf(QStringView text)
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

// The same for canonically equivalent lines, so that equal hashes are all the search needs to
// look at before it compares two lines' text.
quint32 lineHash(QStringView line)
{
    auto [hash, latin1] = hashOf(line);
    if (!latin1 && !isTriviallyNormalized(line))
        hash = hashOf(line.toString().normalized(QString::NormalizationForm_C)).first;
    return quint32(hash ^ (hash >> 32));
}

// The lines between the common first and last ones, each with its hash. `Lines` is a span of
// line views or `StartLines`: anything with size(), [] giving a line's view, and subspan().
template <typename Lines>
class MiddleLines {
public:
    MiddleLines(Lines old, Lines new_) : m_old(old), m_new(new_)
    {
        m_oldHashes.reserve(old.size());
        for (size_t i = 0; i < old.size(); ++i)
            m_oldHashes.push_back(lineHash(old[i]));
        m_newHashes.reserve(new_.size());
        for (size_t i = 0; i < new_.size(); ++i)
            m_newHashes.push_back(lineHash(new_[i]));
    }

    bool same(size_t x, size_t y) const { return m_oldHashes[x] == m_newHashes[y] && sameLine(m_old[x], m_new[y]); }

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
        while (capacity < 2 * (m_oldHashes.size() + m_newHashes.size()))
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
        for (const quint32 hash : m_oldHashes)
            ++countOf(hash).oldCount;
        for (const quint32 hash : m_newHashes)
            ++countOf(hash).newCount;
        qsizetype shared = 0;
        for (const Count &entry : counts)
            shared += std::min(entry.oldCount, entry.newCount);
        return qsizetype(m_old.size() + m_new.size()) - 2 * shared > cap;
    }

    qsizetype oldCount() const { return qsizetype(m_old.size()); }
    qsizetype newCount() const { return qsizetype(m_new.size()); }

private:
    Lines m_old;
    Lines m_new;
    std::vector<quint32> m_oldHashes;
    std::vector<quint32> m_newHashes;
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

// The pass at which a search still running is worth the count that can prove it hopeless (a
// rewrite): by then the passes have cost several times what the count costs, a table entry for
// every line, which would be wasted on a file with a few hundred scattered changes. Never
// later than a quarter of the way to the cap, where the passes' own memory starts to tell.
qsizetype passBeforeCounting(qsizetype lineCount)
{
    return std::clamp<qsizetype>(4 * qsizetype(std::sqrt(double(lineCount))), 64, editDistanceCap / 4);
}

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
bool appendShortestScript(std::vector<Edit> &out, const MiddleLines<Lines> &lines, qsizetype cap, qsizetype offsetOld,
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
            while (x < n && y < m && lines.same(size_t(x), size_t(y))) {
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

// The edits between the lines that differ, which stand at `offsetOld` and `offsetNew` in the
// whole line lists.
template <typename Lines>
void appendMiddle(std::vector<Edit> &out, Lines old, Lines new_,
                  qsizetype offsetOld, qsizetype offsetNew)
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

// The whole script over two line lists, by their common first and last lines and the search
// between them.
std::vector<Edit> scriptOf(std::span<const QStringView> old, std::span<const QStringView> new_)
{
    const auto n = qsizetype(old.size());
    const auto m = qsizetype(new_.size());
    qsizetype prefix = 0;
    while (prefix < n && prefix < m && sameLine(old[size_t(prefix)], new_[size_t(prefix)]))
        ++prefix;
    qsizetype suffix = 0;
    if (prefix < n) {
        while (suffix < n - prefix && suffix < m - prefix
               && sameLine(old[size_t(n - 1 - suffix)], new_[size_t(m - 1 - suffix)]))
            ++suffix;
    }

    // A script has at most n + m steps; pages of the room it does not use are never touched.
    std::vector<Edit> edits;
    edits.reserve(size_t(n + m));
    for (qsizetype i = 0; i < prefix; ++i)
        edits.push_back(Edit::equal(i, i));
    appendMiddle<std::span<const QStringView>>(edits, old.subspan(size_t(prefix), size_t(n - suffix - prefix)),
                                               new_.subspan(size_t(prefix), size_t(m - suffix - prefix)), prefix,
                                               prefix);
    for (qsizetype j = 0; j < suffix; ++j)
        edits.push_back(Edit::equal(n - suffix + j, m - suffix + j));
    return edits;
}

std::vector<QStringView> viewsOf(const QStringList &lines)
{
    return {lines.begin(), lines.end()};
}

// --- Texts -------------------------------------------------------------------------------------

// Where lines start and end in a whole text, without splitting it. A line starts at 0 or after
// a "\n" and takes in its "\n"; the last one may lack it. So every line covers at least one
// unit, and offsets [a, b) between two line starts hold lines exactly when a < b.
class TextLines {
public:
    explicit TextLines(QStringView text) : m_text(text) {}

    qsizetype size() const { return m_text.size(); }
    const char16_t *units() const { return m_text.utf16(); }

    // The text of the line that starts at `start` (< size()), and where the next one starts.
    std::pair<QStringView, qsizetype> lineAt(qsizetype start) const
    {
        const qsizetype end = m_text.indexOf(u'\n', start);
        if (end < 0)
            return {m_text.sliced(start), size()};
        return {m_text.sliced(start, end - start), end + 1};
    }

    // The text of the line that ends at the line start `end` (> 0), and where it starts.
    std::pair<QStringView, qsizetype> lineBefore(qsizetype end) const
    {
        const qsizetype contentEnd = m_text[end - 1] == u'\n' ? end - 1 : end;
        const qsizetype start = contentEnd == 0 ? 0 : m_text.lastIndexOf(u'\n', contentEnd - 1) + 1;
        return {m_text.sliced(start, contentEnd - start), start};
    }

    // Where the text ends once a final "\n" is left off: the last line's text ends there.
    qsizetype bodyEnd() const { return size() > 0 && m_text.back() == u'\n' ? size() - 1 : size(); }

    qsizetype breaksIn(qsizetype from, qsizetype to) const
    {
        return std::count(units() + from, units() + to, u'\n');
    }

    // The first line start at or after `from`, or size() when none.
    qsizetype nextLineStart(qsizetype from) const
    {
        const qsizetype at = from < size() ? m_text.indexOf(u'\n', from) : -1;
        return at < 0 ? size() : at + 1;
    }

    // The start of every line starting in [from, to), two line starts, then `to`: one plain
    // pass over the units into room counted beforehand.
    template <typename Offset>
    std::vector<Offset> startsIn(qsizetype from, qsizetype to) const
    {
        std::vector<Offset> starts;
        starts.reserve(size_t(breaksIn(from, to)) + 2);
        const char16_t *text = units();
        for (qsizetype at = from; at < to; ++at) {
            if (at == from || text[at - 1] == u'\n')
                starts.push_back(Offset(at));
        }
        starts.push_back(Offset(to));
        return starts;
    }

private:
    QStringView m_text;
};

// Lines of a text held as where each starts, a quarter of the room of a view per line when the
// text is short enough for 32-bit offsets: line i covers [starts[i], starts[i + 1]) with its
// "\n", so its text is that less a final "\n".
template <typename Offset>
class StartLines {
public:
    StartLines(const char16_t *text, const Offset *starts, size_t count)
        : m_text(text), m_starts(starts), m_count(count)
    {
    }

    size_t size() const { return m_count; }

    QStringView operator[](size_t index) const
    {
        const qsizetype start = qsizetype(m_starts[index]);
        qsizetype end = qsizetype(m_starts[index + 1]);
        if (m_text[end - 1] == u'\n')
            --end;
        return QStringView(m_text + start, end - start);
    }

    StartLines subspan(size_t from, size_t count) const { return {m_text, m_starts + from, count}; }

private:
    const char16_t *m_text;
    const Offset *m_starts;
    size_t m_count;
};

// Memory compares in blocks find where long equal stretches end far faster than a unit loop.
constexpr qsizetype compareBlock = 2048;

qsizetype equalUnitsAtStart(const char16_t *a, const char16_t *b, qsizetype length)
{
    qsizetype i = 0;
    while (i + compareBlock <= length && std::memcmp(a + i, b + i, size_t(compareBlock) * 2) == 0)
        i += compareBlock;
    while (i < length && a[i] == b[i])
        ++i;
    return i;
}

// How many units end both `a` and `b`, each `length` long or longer, the same.
qsizetype equalUnitsAtEnd(const char16_t *aEnd, const char16_t *bEnd, qsizetype length)
{
    qsizetype i = 0;
    while (i + compareBlock <= length
           && std::memcmp(aEnd - i - compareBlock, bEnd - i - compareBlock, size_t(compareBlock) * 2) == 0)
        i += compareBlock;
    while (i < length && aEnd[-i - 1] == bEnd[-i - 1])
        ++i;
    return i;
}

// The common first and last lines of two texts, found on the texts themselves: `prefix` lines
// end before `oldMiddle`/`newMiddle`, `suffix` lines start at `oldSuffix`/`newSuffix`. The
// same counts as comparing line by line from either end: equal stretches are compared as
// memory, and where they stop the lines are compared one by one, canonically.
struct CommonEnds {
    qsizetype prefix = 0;
    qsizetype oldMiddle = 0;
    qsizetype newMiddle = 0;
    qsizetype oldSuffix = 0;
    qsizetype newSuffix = 0;
};

CommonEnds commonEnds(const TextLines &old, const TextLines &new_)
{
    CommonEnds ends;
    const qsizetype equal = equalUnitsAtStart(old.units(), new_.units(), std::min(old.size(), new_.size()));
    const qsizetype lastBreak = equal == 0 ? -1 : QStringView(old.units(), equal).lastIndexOf(u'\n');
    ends.oldMiddle = ends.newMiddle = lastBreak + 1;
    ends.prefix = old.breaksIn(0, lastBreak + 1);
    while (ends.oldMiddle < old.size() && ends.newMiddle < new_.size()) {
        const auto [oldLine, oldNext] = old.lineAt(ends.oldMiddle);
        const auto [newLine, newNext] = new_.lineAt(ends.newMiddle);
        if (!sameLine(oldLine, newLine))
            break;
        ends.oldMiddle = oldNext;
        ends.newMiddle = newNext;
        ++ends.prefix;
    }

    ends.oldSuffix = old.size();
    ends.newSuffix = new_.size();
    if (ends.oldMiddle == old.size())
        return ends;
    // Every "\n" inside the equal last stretch starts a line that is equal whole; the line
    // it ends keeps at least one line in the middle of either side.
    const qsizetype oldBody = old.bodyEnd();
    const qsizetype newBody = new_.bodyEnd();
    const qsizetype room = std::max<qsizetype>(0, std::min(oldBody - ends.oldMiddle, newBody - ends.newMiddle));
    const qsizetype tail = equalUnitsAtEnd(old.units() + oldBody, new_.units() + newBody, room);
    const qsizetype firstBreak = QStringView(old.units() + oldBody - tail, tail).indexOf(u'\n');
    if (firstBreak >= 0) {
        ends.oldSuffix = oldBody - tail + firstBreak + 1;
        ends.newSuffix = newBody - tail + firstBreak + 1;
    }
    while (ends.oldSuffix > ends.oldMiddle && ends.newSuffix > ends.newMiddle) {
        const auto [oldLine, oldStart] = old.lineBefore(ends.oldSuffix);
        const auto [newLine, newStart] = new_.lineBefore(ends.newSuffix);
        if (!sameLine(oldLine, newLine))
            break;
        ends.oldSuffix = oldStart;
        ends.newSuffix = newStart;
    }
    return ends;
}

// The start of the line `count` lines before the line start `from`, or of the first line when
// there are fewer; and how many lines that went back.
std::pair<qsizetype, qsizetype> linesBack(const TextLines &text, qsizetype from, qsizetype count)
{
    qsizetype went = 0;
    for (; went < count && from > 0; ++went)
        from = text.lineBefore(from).second;
    return {from, went};
}

// The same forwards: the start of the line `count` lines after the line start `from`, or the
// text's end.
std::pair<qsizetype, qsizetype> linesForward(const TextLines &text, qsizetype from, qsizetype count)
{
    qsizetype went = 0;
    for (; went < count && from < text.size(); ++went)
        from = text.nextLineStart(from);
    return {from, went};
}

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

// One side's lines as the writer reads them: `lines[i]` is line `first + i` of the whole side.
template <typename Lines>
struct LineWindow {
    Lines lines;
    qsizetype first = 0;

    QStringView at(qsizetype index) const { return lines[size_t(index - first)]; }
};

void appendLine(QString &out, QChar marker, QStringView line)
{
    out += marker;
    out += line;
    out += u'\n';
}

// The hunks of `edits`, a stretch of a script that starts at line `oldStart` of the old side
// and `newStart` of the new, whose kept lines reach at least `context` lines past its changes
// or to the ends of the texts.
template <typename Lines>
QString writeHunks(const std::vector<Edit> &edits, qsizetype oldStart, qsizetype newStart,
                   const LineWindow<Lines> &old, const LineWindow<Lines> &new_, qsizetype context)
{
    context = std::max<qsizetype>(context, 0);
    const auto count = qsizetype(edits.size());
    std::vector<qsizetype> changes;
    for (qsizetype i = 0; i < count; ++i) {
        if (edits[size_t(i)].kind != Edit::Kind::equal)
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

    // The text's length known up front spares it growing (and copying) itself, which a long
    // diff otherwise did many times over.
    qsizetype length = 0;
    for (const auto &[lo, hi] : ranges) {
        length += 64;
        for (qsizetype i = lo; i <= hi; ++i) {
            const Edit &edit = edits[size_t(i)];
            length += 2 + (edit.kind == Edit::Kind::insert ? new_.at(edit.newIndex) : old.at(edit.oldIndex)).size();
        }
    }
    QString out;
    out.reserve(length);
    // Where the edit at `walked` starts on either side.
    qsizetype walked = 0;
    qsizetype oldPosition = oldStart;
    qsizetype newPosition = newStart;
    for (const auto &[lo, hi] : ranges) {
        for (; walked < lo; ++walked) {
            oldPosition += edits[size_t(walked)].kind != Edit::Kind::insert;
            newPosition += edits[size_t(walked)].kind != Edit::Kind::delete_;
        }
        qsizetype oldCount = 0;
        qsizetype newCount = 0;
        for (qsizetype i = lo; i <= hi; ++i) {
            oldCount += edits[size_t(i)].kind != Edit::Kind::insert;
            newCount += edits[size_t(i)].kind != Edit::Kind::delete_;
        }
        out += u"@@ -";
        appendRange(out, oldPosition, oldCount);
        out += u" +";
        appendRange(out, newPosition, newCount);
        out += u" @@\n";
        for (qsizetype i = lo; i <= hi; ++i) {
            const Edit &edit = edits[size_t(i)];
            switch (edit.kind) {
            case Edit::Kind::equal:
                appendLine(out, u' ', old.at(edit.oldIndex));
                break;
            case Edit::Kind::delete_:
                appendLine(out, u'-', old.at(edit.oldIndex));
                break;
            case Edit::Kind::insert:
                appendLine(out, u'+', new_.at(edit.newIndex));
                break;
            }
        }
    }
    return out;
}

// The unified-diff text between two whole texts, lines held as `Offset` line starts.
template <typename Offset>
QString diffTexts(QStringView oldText, QStringView newText, qsizetype context)
{
    context = std::max<qsizetype>(context, 0);
    const TextLines old(oldText);
    const TextLines new_(newText);
    const CommonEnds ends = commonEnds(old, new_);

    // Only the differing middle and the kept lines a hunk can show around it become lines.
    const auto [oldFrom, before] = linesBack(old, ends.oldMiddle, context);
    const qsizetype newFrom = linesBack(new_, ends.newMiddle, before).first;
    const auto [oldTo, after] = linesForward(old, ends.oldSuffix, context);
    const qsizetype newTo = linesForward(new_, ends.newSuffix, after).first;
    const std::vector<Offset> oldStarts = old.template startsIn<Offset>(oldFrom, oldTo);
    const std::vector<Offset> newStarts = new_.template startsIn<Offset>(newFrom, newTo);
    const StartLines<Offset> oldLines(old.units(), oldStarts.data(), oldStarts.size() - 1);
    const StartLines<Offset> newLines(new_.units(), newStarts.data(), newStarts.size() - 1);

    const qsizetype first = ends.prefix - before;
    const auto oldMiddle = qsizetype(oldLines.size()) - before - after;
    const auto newMiddle = qsizetype(newLines.size()) - before - after;
    std::vector<Edit> edits;
    edits.reserve(oldLines.size() + newLines.size());
    for (qsizetype i = 0; i < before; ++i)
        edits.push_back(Edit::equal(first + i, first + i));
    appendMiddle(edits, oldLines.subspan(size_t(before), size_t(oldMiddle)),
                 newLines.subspan(size_t(before), size_t(newMiddle)), ends.prefix, ends.prefix);
    for (qsizetype j = 0; j < after; ++j)
        edits.push_back(Edit::equal(ends.prefix + oldMiddle + j, ends.prefix + newMiddle + j));
    using Window = LineWindow<StartLines<Offset>>;
    return writeHunks(edits, first, first, Window{oldLines, first}, Window{newLines, first}, context);
}

} // namespace

namespace UnifiedDiff {

QStringList lines(QStringView text)
{
    QStringList result;
    UnifiedDiffLines::forEachLine(text, [&result](QStringView line) {
        result.append(line.toString());
        return true;
    });
    return result;
}

std::vector<Edit> script(const QStringList &old, const QStringList &new_)
{
    return scriptOf(viewsOf(old), viewsOf(new_));
}

QString assemble(const std::vector<Edit> &edits, const QStringList &old, const QStringList &new_, qsizetype context)
{
    const std::vector<QStringView> oldLines = viewsOf(old);
    const std::vector<QStringView> newLines = viewsOf(new_);
    using Window = LineWindow<std::span<const QStringView>>;
    return writeHunks(edits, 0, 0, Window{oldLines, 0}, Window{newLines, 0}, context);
}

QString diff(QStringView oldText, QStringView newText, qsizetype context)
{
    const bool fits32 = std::max(oldText.size(), newText.size()) <= std::numeric_limits<quint32>::max();
    return fits32 ? diffTexts<quint32>(oldText, newText, context) : diffTexts<qsizetype>(oldText, newText, context);
}

std::expected<QString, TextFileError> diffWithFile(const QString &path, QStringView documentText, qsizetype context)
{
    // The loader decodes into one text and normalises its breaks in place, so the file is
    // held once as bytes, briefly, and once as text.
    const std::expected<LoadedFile, TextFileError> file = TextFileIO::load(path);
    if (!file)
        return std::unexpected(file.error());
    return diff(file->text, documentText, context);
}

} // namespace UnifiedDiff
