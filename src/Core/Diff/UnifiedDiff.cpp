#include "Core/Diff/UnifiedDiff.h"

#include "Core/Diff/UnifiedDiffLines.h"
#include "Core/TextFiles/TextFileIO.h"

#include "Platform/HugePages.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <system_error>
#include <thread>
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

// A multiplicative hash fed four units at a time, then the units left over, and whether every
// unit fed was below 256. Lines are fed from their first unit, so the same line always meets
// the same steps however it is found.
class LineHasher {
public:
    void add(quint64 fourUnits)
    {
        m_highBytes |= fourUnits;
        step(fourUnits);
    }
    void add(char16_t unit)
    {
        m_highBytes |= unit;
        step(unit);
    }

    // The hash of `line`, the units fed; canonically equivalent lines get the same, so that
    // equal hashes are all the search needs to look at before it compares two lines' text.
    quint32 hashOf(QStringView line) const
    {
        if ((m_highBytes & 0xFF00FF00FF00FF00ull) != 0 && !isTriviallyNormalized(line))
            return plainHash(line.toString().normalized(QString::NormalizationForm_C));
        return finished(line.size());
    }

    // The hash of `text` fed whole, as it stands.
    static quint32 plainHash(QStringView text)
    {
        LineHasher hasher;
        hasher.addAll(text);
        return hasher.finished(text.size());
    }

    void addAll(QStringView text)
    {
        const char16_t *units = text.utf16();
        const qsizetype size = text.size();
        qsizetype i = 0;
        for (; i + 4 <= size; i += 4)
            add(wordAt(units + i));
        for (; i < size; ++i)
            add(units[i]);
    }

    static quint64 wordAt(const char16_t *units)
    {
        quint64 word;
        std::memcpy(&word, units, sizeof word);
        return word;
    }

private:
    static constexpr quint64 multiplier = 0x9E3779B97F4A7C15ull;

    // A multiply only: the chain of steps is what hashing a long text waits on, and the
    // finish folds the high bits, where every unit's bits end up, down into the result.
    void step(quint64 value) { m_hash = (m_hash ^ value) * multiplier; }

    quint32 finished(qsizetype size) const
    {
        quint64 hash = (m_hash ^ quint64(size)) * multiplier;
        hash = (hash ^ (hash >> 32)) * multiplier;
        hash ^= hash >> 29;
        return quint32(hash ^ (hash >> 32));
    }

    quint64 m_hash = 0;
    quint64 m_highBytes = 0;
};

quint32 lineHash(QStringView line)
{
    LineHasher hasher;
    hasher.addAll(line);
    return hasher.hashOf(line);
}

// The lanes of four units that hold a "\n", each marked by its top bit; exact, so the lowest
// mark is the first break.
quint64 breakLanes(quint64 fourUnits)
{
    constexpr quint64 low15 = 0x7FFF7FFF7FFF7FFFull;
    const quint64 x = fourUnits ^ 0x000A000A000A000Aull;
    return ~(((x & low15) + low15) | x | low15);
}

// Lines given as views, each with its hash: the middle of two line lists.
class ViewLines {
public:
    explicit ViewLines(std::span<const QStringView> lines) : m_lines(lines), m_hashes(lines.size())
    {
        for (size_t i = 0; i < lines.size(); ++i)
            m_hashes[i] = lineHash(lines[i]);
    }

    size_t size() const { return m_lines.size(); }
    QStringView operator[](size_t index) const { return m_lines[index]; }
    quint32 hash(size_t index) const { return m_hashes[index]; }
    // Separate strings share no memory to compare in one go: line by line it is.
    size_t sameAsMemory(size_t, const ViewLines &, size_t, size_t) const { return 0; }

private:
    std::span<const QStringView> m_lines;
    std::vector<quint32> m_hashes;
};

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

// --- Scripts as runs ---------------------------------------------------------------------------

// `count` steps of one kind in a row, whose old indices (kept and deleted lines) and new indices
// (kept and inserted lines) run on by one from `oldIndex` and `newIndex`. A long text with a few
// changes is a few runs, where it would be a step per line.
struct EditRun {
    Edit::Kind kind = Edit::Kind::equal;
    qsizetype oldIndex = -1;
    qsizetype newIndex = -1;
    qsizetype count = 0;

    qsizetype oldLines() const { return kind == Edit::Kind::insert ? 0 : count; }
    qsizetype newLines() const { return kind == Edit::Kind::delete_ ? 0 : count; }

    Edit step(qsizetype at) const
    {
        switch (kind) {
        case Edit::Kind::equal:
            return Edit::equal(oldIndex + at, newIndex + at);
        case Edit::Kind::delete_:
            return Edit::delete_(oldIndex + at);
        case Edit::Kind::insert:
            break;
        }
        return Edit::insert(newIndex + at);
    }

    // Whether `next` carries on where this run ends, so that the two are one run.
    bool continuesWith(const EditRun &next) const
    {
        return next.kind == kind && (kind == Edit::Kind::insert || oldIndex + count == next.oldIndex)
            && (kind == Edit::Kind::delete_ || newIndex + count == next.newIndex);
    }
};

// An edit script as runs, each run as long as it can be.
class EditRuns {
public:
    void append(const EditRun &run)
    {
        if (run.count <= 0)
            return;
        m_steps += run.count;
        if (!m_runs.empty() && m_runs.back().continuesWith(run))
            m_runs.back().count += run.count;
        else
            m_runs.push_back(run);
    }
    void appendEqual(qsizetype oldIndex, qsizetype newIndex, qsizetype count)
    {
        append({Edit::Kind::equal, oldIndex, newIndex, count});
    }

    const std::vector<EditRun> &runs() const { return m_runs; }
    qsizetype stepCount() const { return m_steps; }

    std::vector<Edit> steps() const
    {
        std::vector<Edit> edits;
        edits.reserve(size_t(m_steps));
        for (const EditRun &run : m_runs) {
            for (qsizetype at = 0; at < run.count; ++at)
                edits.push_back(run.step(at));
        }
        return edits;
    }

    static EditRuns of(const std::vector<Edit> &edits)
    {
        EditRuns runs;
        for (const Edit &edit : edits)
            runs.append({edit.kind, edit.oldIndex, edit.newIndex, 1});
        return runs;
    }

private:
    std::vector<EditRun> m_runs;
    qsizetype m_steps = 0;
};

// --- Search ------------------------------------------------------------------------------------

void appendDeleteAllInsertAll(EditRuns &out, qsizetype n, qsizetype m, qsizetype offsetOld, qsizetype offsetNew)
{
    out.append({Edit::Kind::delete_, offsetOld, -1, n});
    out.append({Edit::Kind::insert, -1, offsetNew, m});
}

// The pass at which a search still running is worth the count that can prove it hopeless (a
// rewrite): by then the passes have cost several times what the count costs, a table entry for
// every line, which would be wasted on a file with a few hundred scattered changes. Never
// later than a quarter of the way to the cap, where the passes' own memory starts to tell.
qsizetype passBeforeCounting(qsizetype lineCount)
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

// The whole script over two line lists, by their common first and last lines and the search
// between them.
EditRuns scriptOf(std::span<const QStringView> old, std::span<const QStringView> new_)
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

    EditRuns edits;
    edits.appendEqual(0, 0, prefix);
    appendMiddle(edits, ViewLines(old.subspan(size_t(prefix), size_t(n - suffix - prefix))),
                 ViewLines(new_.subspan(size_t(prefix), size_t(m - suffix - prefix))), prefix, prefix);
    edits.appendEqual(n - suffix, m - suffix, suffix);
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

private:
    QStringView m_text;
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

// Where a line starts, and its hash: the one entry per line a whole-text diff keeps. Line i of
// a table covers [entry i start, entry i + 1 start) with its "\n".
template <typename Offset>
struct LineEntry {
    Offset start;
    quint32 hash;
};

// The lines of [from, to) of a text, two line starts, found and hashed in one pass over it.
// The room is reserved for a line every second unit, but touched only as far as the lines go;
// a stretch of more lines than that (mostly empty ones) counts them first and starts over.
template <typename Offset>
class LineTable {
public:
    LineTable(QStringView text, qsizetype from, qsizetype to)
    {
        if (!fill(text, from, to, (to - from) / 2 + 1))
            fill(text, from, to, QStringView(text.utf16() + from, to - from).count(u'\n') + 1);
    }

    const LineEntry<Offset> *entries() const { return m_entries.get(); }
    qsizetype count() const { return m_count; }

private:
    struct Release {
        size_t bytes = 0;
        void operator()(LineEntry<Offset> *entries) const { HugePages::release(entries, bytes); }
    };

    // Finds and hashes the lines into room for `capacity` of them, or answers false when they
    // do not fit.
    bool fill(QStringView text, qsizetype from, qsizetype to, qsizetype capacity)
    {
        const size_t bytes = size_t(capacity + 1) * sizeof(LineEntry<Offset>);
        m_entries = {static_cast<LineEntry<Offset> *>(HugePages::allocate(bytes)), Release{bytes}};
        m_count = 0;
        LineEntry<Offset> *entries = m_entries.get();
        // Four units at a time: the search for the break and the hash read the same word.
        const char16_t *units = text.utf16();
        for (qsizetype at = from; at < to;) {
            if (m_count == capacity)
                return false;
            LineHasher hasher;
            qsizetype end = at;
            for (; end + 4 <= to; end += 4) {
                const quint64 word = LineHasher::wordAt(units + end);
                if (const quint64 breaks = breakLanes(word)) {
                    const qsizetype before = std::countr_zero(breaks) / 16;
                    for (qsizetype lane = 0; lane < before; ++lane)
                        hasher.add(units[end + lane]);
                    end += before;
                    break;
                }
                hasher.add(word);
            }
            for (; end < to && units[end] != u'\n'; ++end)
                hasher.add(units[end]);
            entries[m_count++] = {Offset(at), hasher.hashOf(text.sliced(at, end - at))};
            at = end < to ? end + 1 : to;
        }
        entries[m_count] = {Offset(to), 0};
        return true;
    }

    std::unique_ptr<LineEntry<Offset>, Release> m_entries;
    qsizetype m_count = 0;
};

// The tables of the two stretches, the larger pair built on two threads at once.
template <typename Offset>
std::pair<LineTable<Offset>, LineTable<Offset>> tablesOf(QStringView old, qsizetype oldFrom, qsizetype oldTo,
                                                         QStringView new_, qsizetype newFrom, qsizetype newTo)
{
    // Below this a second thread costs more to start than it saves.
    constexpr qsizetype unitsForTwoThreads = qsizetype(1) << 20;
    if (std::min(oldTo - oldFrom, newTo - newFrom) >= unitsForTwoThreads) {
        std::optional<LineTable<Offset>> oldTable;
        std::exception_ptr oldFailure;
        std::optional<std::jthread> oldSide;
        try {
            oldSide.emplace([&] {
                try {
                    oldTable.emplace(old, oldFrom, oldTo);
                } catch (...) {
                    oldFailure = std::current_exception();
                }
            });
        } catch (const std::system_error &) {
            // No thread to be had: both on this one, below.
        }
        if (oldSide) {
            LineTable<Offset> newTable(new_, newFrom, newTo);
            oldSide->join();
            if (oldFailure)
                std::rethrow_exception(oldFailure);
            return {std::move(*oldTable), std::move(newTable)};
        }
    }
    return {LineTable<Offset>(old, oldFrom, oldTo), LineTable<Offset>(new_, newFrom, newTo)};
}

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

QChar markerOf(Edit::Kind kind)
{
    switch (kind) {
    case Edit::Kind::equal:
        return u' ';
    case Edit::Kind::delete_:
        return u'-';
    case Edit::Kind::insert:
        break;
    }
    return u'+';
}

void appendLine(QString &out, QChar marker, QStringView line)
{
    out += marker;
    out += line;
    out += u'\n';
}

// Walks a script's runs forwards, step by step: where a step stands on either side, and the
// steps of a stretch.
class StepCursor {
public:
    StepCursor(const std::vector<EditRun> &runs, qsizetype oldStart, qsizetype newStart)
        : m_runs(runs), m_old(oldStart), m_new(newStart)
    {
    }

    // Moves to the run that holds step `step`, which is not before the current run.
    void moveTo(qsizetype step)
    {
        while (m_runStep + m_runs[m_run].count <= step) {
            m_old += m_runs[m_run].oldLines();
            m_new += m_runs[m_run].newLines();
            m_runStep += m_runs[m_run].count;
            ++m_run;
        }
    }

    // The old and the new line that step `step` (in the current run) starts at.
    std::pair<qsizetype, qsizetype> positionsAt(qsizetype step) const
    {
        const EditRun &run = m_runs[m_run];
        const qsizetype into = step - m_runStep;
        return {m_old + (run.oldLines() > 0 ? into : 0), m_new + (run.newLines() > 0 ? into : 0)};
    }

    // Calls `visit` with every step from `first` (in the current run) to `last`.
    template <typename Visit>
    void forEachStep(qsizetype first, qsizetype last, Visit &&visit) const
    {
        qsizetype runStep = m_runStep;
        for (size_t run = m_run; runStep <= last; runStep += m_runs[run].count, ++run) {
            const qsizetype from = std::max(first, runStep) - runStep;
            const qsizetype to = std::min(last, runStep + m_runs[run].count - 1) - runStep;
            for (qsizetype at = from; at <= to; ++at)
                visit(m_runs[run].step(at));
        }
    }

private:
    const std::vector<EditRun> &m_runs;
    size_t m_run = 0;
    // The step the current run starts with, and where it starts on either side.
    qsizetype m_runStep = 0;
    qsizetype m_old = 0;
    qsizetype m_new = 0;
};

// The stretches of step indices that hunks show: each change with up to `context` steps on
// either side, stretches that touch or overlap joined.
std::vector<std::pair<qsizetype, qsizetype>> hunkRanges(const EditRuns &script, qsizetype context)
{
    const qsizetype last = script.stepCount() - 1;
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    qsizetype step = 0;
    for (const EditRun &run : script.runs()) {
        if (run.kind != Edit::Kind::equal) {
            if (ranges.empty() || step - context > ranges.back().second + 1)
                ranges.emplace_back(std::max<qsizetype>(0, step - context), 0);
            ranges.back().second = std::min(step + run.count - 1 + context, last);
        }
        step += run.count;
    }
    return ranges;
}

// The hunks of `script`, a stretch of a script that starts at line `oldStart` of the old side
// and `newStart` of the new, whose kept lines reach at least `context` lines past its changes
// or to the ends of the texts.
template <typename Lines>
QString writeHunks(const EditRuns &script, qsizetype oldStart, qsizetype newStart, const LineWindow<Lines> &old,
                   const LineWindow<Lines> &new_, qsizetype context)
{
    const std::vector<std::pair<qsizetype, qsizetype>> ranges = hunkRanges(script, std::max<qsizetype>(context, 0));
    if (ranges.empty())
        return {};
    const auto lineOf = [&old, &new_](const Edit &edit) {
        return edit.kind == Edit::Kind::insert ? new_.at(edit.newIndex) : old.at(edit.oldIndex);
    };

    // The text's length known up front spares it growing (and copying) itself, which a long
    // diff otherwise did many times over.
    qsizetype length = 0;
    StepCursor sizing(script.runs(), oldStart, newStart);
    for (const auto &[lo, hi] : ranges) {
        sizing.moveTo(lo);
        length += 64;
        sizing.forEachStep(lo, hi, [&](const Edit &edit) { length += 2 + lineOf(edit).size(); });
    }
    QString out;
    out.reserve(length);
    StepCursor cursor(script.runs(), oldStart, newStart);
    for (const auto &[lo, hi] : ranges) {
        cursor.moveTo(lo);
        const auto [oldPosition, newPosition] = cursor.positionsAt(lo);
        qsizetype oldCount = 0;
        qsizetype newCount = 0;
        cursor.forEachStep(lo, hi, [&](const Edit &edit) {
            oldCount += edit.kind != Edit::Kind::insert;
            newCount += edit.kind != Edit::Kind::delete_;
        });
        out += u"@@ -";
        appendRange(out, oldPosition, oldCount);
        out += u" +";
        appendRange(out, newPosition, newCount);
        out += u" @@\n";
        cursor.forEachStep(lo, hi, [&](const Edit &edit) { appendLine(out, markerOf(edit.kind), lineOf(edit)); });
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
    const auto [oldTable, newTable] = tablesOf<Offset>(oldText, oldFrom, oldTo, newText, newFrom, newTo);
    const StartLines<Offset> oldLines(old.units(), oldTable.entries(), size_t(oldTable.count()));
    const StartLines<Offset> newLines(new_.units(), newTable.entries(), size_t(newTable.count()));

    const qsizetype first = ends.prefix - before;
    const auto oldMiddle = qsizetype(oldLines.size()) - before - after;
    const auto newMiddle = qsizetype(newLines.size()) - before - after;
    EditRuns script;
    script.appendEqual(first, first, before);
    appendMiddle(script, oldLines.subspan(size_t(before), size_t(oldMiddle)),
                 newLines.subspan(size_t(before), size_t(newMiddle)), ends.prefix, ends.prefix);
    script.appendEqual(ends.prefix + oldMiddle, ends.prefix + newMiddle, after);
    using Window = LineWindow<StartLines<Offset>>;
    return writeHunks(script, first, first, Window{oldLines, first}, Window{newLines, first}, context);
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
    return scriptOf(viewsOf(old), viewsOf(new_)).steps();
}

QString assemble(const std::vector<Edit> &edits, const QStringList &old, const QStringList &new_, qsizetype context)
{
    const std::vector<QStringView> oldLines = viewsOf(old);
    const std::vector<QStringView> newLines = viewsOf(new_);
    using Window = LineWindow<std::span<const QStringView>>;
    return writeHunks(EditRuns::of(edits), 0, 0, Window{oldLines, 0}, Window{newLines, 0}, context);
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
