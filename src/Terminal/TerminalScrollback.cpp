/*
 * Packs terminal rows into variable-length byte records, laid end to end in large blocks, and
 * unpacks them on demand. A ring of entries says where each record lies; once it is full, adding a
 * row drops the oldest, and blocks at the front leave as their last row does. push, pushJoined and
 * pushCopy add rows, all through reserve, commit and append in that order, while row() decodes one
 * into a small cache. Long lines are rebuilt with clearJoined, then joinPlain for each record,
 * then pushJoined for each cut from left to right. Scratch lists carry data between these steps,
 * so the methods share them even where they are const.
 */
#include "Terminal/TerminalScrollback.h"

#include <algorithm>
#include <cstring>

// A row's record: a byte of flags, the number of cells and of text units, then (each only when
// its flag is set) the runs of look, the spans of wide characters, the cells with combining
// characters, and last the text. Numbers are written seven bits a byte.
//
// The text holds one character for each cell but the second half of a wide character, with the
// combining characters of a cell after its own. Characters beyond U+FFFF take a surrogate pair;
// a cell that holds no valid character (a blank is 0, a half of a wide character left alone,
// a lone surrogate) takes U+FFFF and its 32-bit value in the next two units, so that every cell
// comes back exactly.

// The parts of a record, named outside an anonymous namespace since the store's scratch lists
// hold them.
namespace TerminalScrollbackParts {

// Cells that share a look; the wide and combined bits are kept in their own lists instead.
struct ScrollbackRun {
    // Sixteen bits, which is why pushJoined checks the sum before it merges two runs.
    std::uint16_t cells = 0;
    std::uint16_t attributes = 0;
    TerminalColor foreground{TerminalColor::DefaultForeground};
    TerminalColor background{TerminalColor::DefaultBackground};
};

// Wide characters side by side: `count` of them from `column`, each two cells.
struct ScrollbackWideSpan {
    std::uint16_t column = 0;
    std::uint16_t count = 0;
};

// A cell with combining characters. `units` counts what they take in the text, not how many they
// are: a mark beyond U+FFFF counts two and an escaped value three. The cell's own character is not
// included.
struct ScrollbackCombining {
    std::uint16_t column = 0;
    std::uint16_t units = 0;
};

} // namespace TerminalScrollbackParts

namespace {

using namespace TerminalScrollbackParts;

// Set when every text unit is below 0x100, so the text is stored in one byte a unit instead of
// two.
constexpr std::uint8_t scrollbackNarrowText = 1 << 0;
constexpr std::uint8_t scrollbackHasRuns = 1 << 1;
constexpr std::uint8_t scrollbackHasWide = 1 << 2;
constexpr std::uint8_t scrollbackHasCombining = 1 << 3;
constexpr std::uint8_t scrollbackWrapped = 1 << 4;

// Since this value marks an escape, a cell that really holds U+FFFF must be escaped too.
constexpr char16_t scrollbackEscape = 0xffff;
// The usual size of a block; a record that needs more gets a block of its own size.
constexpr std::uint32_t scrollbackBlockBytes = 32 * 1024;
// The most a number takes (a row's cells and text units stay below 2^21).
constexpr std::size_t scrollbackNumberBytes = 3;
// The worst case for one run: the byte of changes, the number of cells, both colours and the
// attributes. writeRecord reserves by it, so it must grow with whatever putScrollbackRuns writes.
constexpr std::size_t scrollbackRunBytes = 1 + scrollbackNumberBytes + 2 * sizeof(TerminalColor) + sizeof(std::uint16_t);

// The attributes come separately because push has already taken out the wide and combined bits
// that the other lists hold; comparing the cell's own would split runs needlessly.
bool sameLook(const ScrollbackRun &run, const TerminalCell &cell, std::uint16_t attributes)
{
    return run.attributes == attributes && run.foreground == cell.foreground && run.background == cell.background;
}

// A row with this one look is stored without runs, and row() then leaves its cells as
// TerminalCell() makes them, so the two must agree.
bool isDefaultLook(const ScrollbackRun &run)
{
    return run.attributes == 0 && run.foreground == TerminalColor{TerminalColor::DefaultForeground}
        && run.background == TerminalColor{TerminalColor::DefaultBackground};
}

// Writes one to three units and returns the new end. U+1F600 becomes 0xd83d 0xde00 (0xf600 split
// into 0x3d and 0x200), while a lone surrogate 0xd800 becomes 0xffff 0x0000 0xd800. The caller
// must have room for three.
char16_t *putScrollbackCharacter(char16_t *out, char32_t character)
{
    const bool surrogate = character >= 0xd800 && character <= 0xdfff;
    if (character < 0x10000 && !surrogate && character != scrollbackEscape) [[likely]] {
        *out++ = char16_t(character);
    } else if (character >= 0x10000 && character <= 0x10ffff) {
        *out++ = char16_t(0xd800 + ((character - 0x10000) >> 10));
        *out++ = char16_t(0xdc00 + ((character - 0x10000) & 0x3ff));
    } else {
        *out++ = scrollbackEscape;
        *out++ = char16_t(character >> 16);
        *out++ = char16_t(character & 0xffff);
    }
    return out;
}

// Undoes putScrollbackCharacter and moves `at` past what it read. There is no bounds check: it
// relies on the writer having completed each pair and escape.
template <typename Unit>
char32_t readScrollbackCharacter(const Unit *units, std::size_t &at)
{
    const char32_t unit = units[at++];
    // One-byte text holds no unit of 0x100 or more, hence neither surrogates nor escapes, and each
    // unit is a whole character.
    if constexpr (sizeof(Unit) == 1) {
        return unit;
    } else {
        if (unit == scrollbackEscape) {
            const char32_t value = (char32_t(units[at]) << 16) | units[at + 1];
            at += 2;
            return value;
        }
        // A high surrogate here surely starts a pair, since a lone one was written as an escape.
        if (unit >= 0xd800 && unit <= 0xdbff) {
            const char32_t low = units[at++];
            return 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
        }
        return unit;
    }
}

// Low seven bits first, with the top bit set on each byte but the last: 300 becomes 0xac 0x02,
// read back as 0x2c + (2 << 7). Zero still takes one byte.
std::byte *putScrollbackNumber(std::byte *out, std::size_t value)
{
    while (value >= 0x80) {
        *out++ = std::byte(value | 0x80);
        value >>= 7;
    }
    *out++ = std::byte(value);
    return out;
}

std::size_t takeScrollbackNumber(const std::byte *&in)
{
    std::size_t value = 0;
    for (int shift = 0;; shift += 7) {
        const auto byte = std::to_integer<std::size_t>(*in++);
        value |= (byte & 0x7f) << shift;
        if (!(byte & 0x80))
            return value;
    }
}

// Copied bytewise since a value in a record can start at any address; T must be trivially
// copyable.
template <typename T>
std::byte *putScrollbackBytes(std::byte *out, const T &value)
{
    std::memcpy(out, &value, sizeof(T));
    return out + sizeof(T);
}

template <typename T>
void takeScrollbackBytes(const std::byte *&in, T &value)
{
    std::memcpy(&value, in, sizeof(T));
    in += sizeof(T);
}

// Runs are written as what changes from the run before (the first from a default cell): a
// byte saying which of foreground, background and attributes follow, the number of cells, and
// those that do; a row that changes colour every cell costs some seven bytes a cell, not 16.
constexpr std::uint8_t runForegroundChanges = 1 << 0;
constexpr std::uint8_t runBackgroundChanges = 1 << 1;
constexpr std::uint8_t runAttributesChange = 1 << 2;

std::byte *putScrollbackRuns(std::byte *out, const std::vector<ScrollbackRun> &runs)
{
    out = putScrollbackNumber(out, runs.size());
    // Starts from the default look, as the reader does. Red text followed by default text
    // therefore writes the foreground twice: once for the change to red, once for the change back.
    ScrollbackRun previous;
    for (const ScrollbackRun &run : runs) {
        const std::uint8_t changes = (run.foreground == previous.foreground ? 0 : runForegroundChanges)
            | (run.background == previous.background ? 0 : runBackgroundChanges) | (run.attributes == previous.attributes ? 0 : runAttributesChange);
        *out++ = std::byte(changes);
        out = putScrollbackNumber(out, run.cells);
        if (changes & runForegroundChanges)
            out = putScrollbackBytes(out, run.foreground);
        if (changes & runBackgroundChanges)
            out = putScrollbackBytes(out, run.background);
        if (changes & runAttributesChange)
            out = putScrollbackBytes(out, run.attributes);
        previous = run;
    }
    return out;
}

void takeScrollbackRuns(const std::byte *&in, std::vector<ScrollbackRun> &runs)
{
    runs.resize(takeScrollbackNumber(in));
    ScrollbackRun previous;
    for (ScrollbackRun &run : runs) {
        const auto changes = std::to_integer<std::uint8_t>(*in++);
        // Takes over the whole look of the run before, so that a part whose bit is not set keeps
        // its value; the number of cells is always read anew.
        run = previous;
        run.cells = std::uint16_t(takeScrollbackNumber(in));
        if (changes & runForegroundChanges)
            takeScrollbackBytes(in, run.foreground);
        if (changes & runBackgroundChanges)
            takeScrollbackBytes(in, run.background);
        if (changes & runAttributesChange)
            takeScrollbackBytes(in, run.attributes);
        previous = run;
    }
}

// The items go in as raw memory after their number. Two wide spans take 1 + 2 * 4 = 9 bytes.
template <typename T>
std::byte *putScrollbackList(std::byte *out, const std::vector<T> &items)
{
    out = putScrollbackNumber(out, items.size());
    std::memcpy(out, items.data(), items.size() * sizeof(T));
    return out + items.size() * sizeof(T);
}

template <typename T>
void takeScrollbackList(const std::byte *&in, std::vector<T> &items)
{
    items.resize(takeScrollbackNumber(in));
    std::memcpy(items.data(), in, items.size() * sizeof(T));
    in += items.size() * sizeof(T);
}

// Fills in characters, marks and wide pairs in a single pass. Both lists are in column order, so
// one cursor for each is enough. The attribute bits are added to what the cell has, so the looks
// must already be in place.
template <typename Unit>
void decodeScrollbackText(const Unit *units, const std::vector<ScrollbackWideSpan> &wideSpans,
                          const std::vector<ScrollbackCombining> &combiningCells, TerminalRow &row)
{
    const int cells = int(row.cells.size());
    std::size_t at = 0;
    std::size_t wide = 0;
    std::size_t combining = 0;
    for (int column = 0; column < cells;) {
        TerminalCell &cell = row.cells[std::size_t(column)];
        cell.character = readScrollbackCharacter(units, at);
        if (combining < combiningCells.size() && combiningCells[combining].column == column) {
            // The marks directly follow the cell's own character, which has just been read, so
            // `at` stands at the first of them.
            const std::size_t end = at + combiningCells[combining].units;
            std::u32string marks;
            while (at < end)
                marks += readScrollbackCharacter(units, at);
            row.combining.push_back({column, std::move(marks)});
            cell.attributes |= TerminalAttribute::combined;
            ++combining;
        }
        // A span from column 4 with a count of 3 covers cells 4 to 9 and is passed at column 10.
        // Within it the column moves by two, so it meets just the first halves, at 4, 6 and 8.
        while (wide < wideSpans.size() && column >= wideSpans[wide].column + 2 * wideSpans[wide].count)
            ++wide;
        if (wide < wideSpans.size() && column >= wideSpans[wide].column) {
            cell.attributes |= TerminalAttribute::wide;
            // The second half has no unit in the text, so its character is put back here; its
            // colours came from the runs.
            row.cells[std::size_t(column + 1)].character = TerminalCell::wideTail;
            column += 2;
        } else {
            ++column;
        }
    }
}

// How long the record at `record` is, read through as `row` reads it.
std::size_t scrollbackRecordBytes(const std::byte *record)
{
    const std::byte *in = record;
    const auto flags = std::to_integer<std::uint8_t>(*in++);
    takeScrollbackNumber(in);
    const std::size_t units = takeScrollbackNumber(in);
    if (flags & scrollbackHasRuns) {
        for (std::size_t runs = takeScrollbackNumber(in); runs > 0; --runs) {
            const auto changes = std::to_integer<std::uint8_t>(*in++);
            takeScrollbackNumber(in);
            in += (changes & runForegroundChanges ? sizeof(TerminalColor) : 0) + (changes & runBackgroundChanges ? sizeof(TerminalColor) : 0)
                + (changes & runAttributesChange ? sizeof(std::uint16_t) : 0);
        }
    }
    // The right side of += is evaluated first, so `in` has passed the number itself before the
    // items are skipped.
    if (flags & scrollbackHasWide)
        in += takeScrollbackNumber(in) * sizeof(ScrollbackWideSpan);
    if (flags & scrollbackHasCombining)
        in += takeScrollbackNumber(in) * sizeof(ScrollbackCombining);
    in += units * (flags & scrollbackNarrowText ? 1 : sizeof(char16_t));
    return std::size_t(in - record);
}

} // namespace

// Working memory kept between calls to spare allocations. push and pushJoined fill the first three
// lists for writeRecord, and row() and joinPlain overwrite them, so nothing in them outlasts a
// call. The joined line has lists of its own and stays until clearJoined.
struct TerminalScrollback::Scratch {
    std::vector<TerminalScrollbackParts::ScrollbackRun> runs;
    std::vector<TerminalScrollbackParts::ScrollbackWideSpan> wide;
    std::vector<TerminalScrollbackParts::ScrollbackCombining> combining;
    std::vector<char16_t> text;
    // A line joined from plain records, one unit and one run's cell a cell, and where the
    // next row cut from it starts in its runs.
    std::vector<TerminalScrollbackParts::ScrollbackRun> joinedRuns;
    std::vector<char16_t> joinedText;
    std::size_t joinedRun = 0;
    std::size_t joinedRunStart = 0;
};

// A negative capacity counts as zero, and a store of capacity zero ignores whatever is pushed.
TerminalScrollback::TerminalScrollback(int capacity)
    : m_capacity(std::max(capacity, 0))
    , m_scratch(std::make_unique<Scratch>())
{
}

// Defined here, where Scratch is a complete type, as destroying what m_scratch owns requires.
TerminalScrollback::~TerminalScrollback() = default;
TerminalScrollback::TerminalScrollback(TerminalScrollback &&) noexcept = default;
TerminalScrollback &TerminalScrollback::operator=(TerminalScrollback &&) noexcept = default;

void TerminalScrollback::clear()
{
    m_entries = {};
    m_start = 0;
    m_count = 0;
    m_pushed = 0;
    m_blocks.clear();
    m_firstBlock = 0;
    m_spare = {};
    m_decoded = {};
}

std::size_t TerminalScrollback::bytesUsed() const
{
    // Counts memory held rather than filled: blocks at full size, the spare one, and vectors by
    // capacity. The 4 is the size of a wide span or a combining entry, two 16-bit numbers each.
    std::size_t bytes = m_entries.capacity() * sizeof(Entry) + m_spare.size + m_scratch->text.capacity() * sizeof(char16_t)
        + m_scratch->runs.capacity() * sizeof(ScrollbackRun) + (m_scratch->wide.capacity() + m_scratch->combining.capacity()) * 4;
    for (const Block &block : m_blocks)
        bytes += block.size;
    for (const Decoded &decoded : m_decoded)
        bytes += decoded.row.cells.capacity() * sizeof(TerminalCell) + decoded.row.combining.capacity() * sizeof(TerminalRow::Combining);
    return bytes + m_decoded.capacity() * sizeof(Decoded);
}

// Splits the row into text, runs, wide spans and combining cells, then has writeRecord pack them.
// A row left with no cells is still stored, as three bytes: the flags and two zeros.
void TerminalScrollback::push(const TerminalRow &row)
{
    if (m_capacity == 0)
        return;
    int cells = std::min(row.extent, int(row.cells.size()));
    // The blanks at the end of a wrapped row are inside its line, so they are kept.
    while (!row.wrapped && cells > 0 && row.cells[std::size_t(cells - 1)].showsNothing())
        --cells;

    Scratch &scratch = *m_scratch;
    scratch.runs.clear();
    scratch.wide.clear();
    scratch.combining.clear();
    std::size_t markCount = 0;
    for (const TerminalRow::Combining &entry : row.combining)
        markCount += entry.characters.size();
    // Three units at most for a character, and ones beyond U+FFFF are rare: room for the worst.
    scratch.text.resize((std::size_t(cells) + markCount) * 3);
    // Taken after the resize, and the text is not resized again before writeRecord has read it, so
    // the pointer holds.
    char16_t *const text = scratch.text.data();
    char16_t *out = text;
    bool tail = false;
    for (int column = 0; column < cells; ++column) {
        const TerminalCell &cell = row.cells[std::size_t(column)];
        std::uint16_t attributes = cell.attributes;
        // The second half of a wide character writes no text but still falls through to the runs
        // below, which must cover every cell.
        if (tail) {
            tail = false;
        } else {
            out = putScrollbackCharacter(out, cell.character);
            if (attributes & (TerminalAttribute::combined | TerminalAttribute::wide)) [[unlikely]] {
                if (attributes & TerminalAttribute::combined)
                    if (const std::u32string *marks = row.combiningAt(column)) {
                        char16_t *const before = out;
                        for (const char32_t mark : *marks)
                            out = putScrollbackCharacter(out, mark);
                        scratch.combining.push_back({std::uint16_t(column), std::uint16_t(out - before)});
                        // A bit is taken out only once a list holds the same fact. A combined bit
                        // without marks, or a wide bit without its second half, stays in the run
                        // and comes back from there.
                        attributes &= ~TerminalAttribute::combined;
                    }
                if ((attributes & TerminalAttribute::wide) && column + 1 < cells
                    && row.cells[std::size_t(column + 1)].character == TerminalCell::wideTail) {
                    attributes &= ~TerminalAttribute::wide;
                    tail = true;
                    // Joins wide characters that touch: with a span from column 4 and a count of
                    // 3, one at column 10 makes the count 4.
                    if (!scratch.wide.empty() && scratch.wide.back().column + 2 * scratch.wide.back().count == column)
                        ++scratch.wide.back().count;
                    else
                        scratch.wide.push_back({std::uint16_t(column), 1});
                }
            }
        }
        if (!scratch.runs.empty() && sameLook(scratch.runs.back(), cell, attributes))
            ++scratch.runs.back().cells;
        else
            scratch.runs.push_back({1, attributes, cell.foreground, cell.background});
    }
    writeRecord(std::size_t(cells), text, std::size_t(out - text), row.wrapped);
}

// A record of `cells` cells from `text` and the scratch lists.
void TerminalScrollback::writeRecord(std::size_t cells, const char16_t *text, std::size_t units, bool wrapped)
{
    Scratch &scratch = *m_scratch;
    // Leaves out the runs when the row has the default look throughout, the flag being unset
    // telling the reader so.
    if (scratch.runs.size() == 1 && isDefaultLook(scratch.runs[0]))
        scratch.runs.clear();
    // Or-ing the units shows whether any has a high bit: U+00E9 alone keeps the row at one byte a
    // unit, while a single U+20AC makes the whole row take two.
    char16_t unitBits = 0;
    for (std::size_t i = 0; i < units; ++i)
        unitBits |= text[i];
    const bool narrow = unitBits < 0x100;

    // An upper bound, as numbers are counted at three bytes each. Two plain letters reserve 1 + 6
    // + 2 = 9 bytes and use 5; commit lets the next record start right after those 5.
    const std::size_t most = 1 + 2 * scrollbackNumberBytes + units * (narrow ? 1 : 2)
        + (scratch.runs.empty() ? 0 : scrollbackNumberBytes + scratch.runs.size() * scrollbackRunBytes)
        + (scratch.wide.empty() ? 0 : scrollbackNumberBytes + scratch.wide.size() * sizeof(ScrollbackWideSpan))
        + (scratch.combining.empty() ? 0 : scrollbackNumberBytes + scratch.combining.size() * sizeof(ScrollbackCombining));
    // Drops before reserving, so that a block freed by it can be used at once, and before
    // appending, since in a full ring the next slot is the oldest row's.
    if (m_count == m_capacity)
        dropOldest();
    Entry entry;
    std::byte *const record = reserve(most, entry);
    std::byte *at = record;
    *at++ = std::byte((narrow ? scrollbackNarrowText : 0) | (scratch.runs.empty() ? 0 : scrollbackHasRuns)
                      | (scratch.wide.empty() ? 0 : scrollbackHasWide) | (scratch.combining.empty() ? 0 : scrollbackHasCombining)
                      | (wrapped ? scrollbackWrapped : 0));
    // From here the order is fixed: cells, units, runs, wide spans, combining cells, text.
    // scrollbackRecordBytes, joinPlain and row() read it in the same order.
    at = putScrollbackNumber(at, cells);
    at = putScrollbackNumber(at, units);
    if (!scratch.runs.empty())
        at = putScrollbackRuns(at, scratch.runs);
    if (!scratch.wide.empty())
        at = putScrollbackList(at, scratch.wide);
    if (!scratch.combining.empty())
        at = putScrollbackList(at, scratch.combining);
    if (narrow) {
        for (std::size_t i = 0; i < units; ++i)
            at[i] = std::byte(text[i]);
        at += units;
    } else {
        std::memcpy(at, text, units * sizeof(char16_t));
        at += units * sizeof(char16_t);
    }
    commit(entry, std::size_t(at - record));
    append(entry);
}

void TerminalScrollback::append(const Entry &entry)
{
    // The slot after the newest row, wrapped round: with a capacity of 1000, a start of 998 and 5
    // rows, 1003 becomes slot 3. The entries grow one at a time until the ring first fills, then
    // slots are reused.
    std::size_t slot = m_start + std::size_t(m_count);
    if (slot >= std::size_t(m_capacity))
        slot -= std::size_t(m_capacity);
    if (slot == m_entries.size())
        m_entries.push_back(entry);
    else
        m_entries[slot] = entry;
    ++m_count;
    // Counts dropped rows too, unlike m_count; row() derives its line numbers from the two.
    ++m_pushed;
}

// There must be a row to drop. Rows leave in the order they came, so blocks empty from the front.
void TerminalScrollback::dropOldest()
{
    --blockOf(m_entries[m_start]).rows;
    m_start = next(m_start);
    --m_count;
    if (m_blocks.size() > 1 && m_blocks.front().rows == 0) [[unlikely]] {
        std::size_t freed = 0;
        // Stops short of the last block even if it has no rows, because reserve goes on filling
        // it. Of the blocks freed, the largest is kept as the spare.
        while (freed + 1 < m_blocks.size() && m_blocks[freed].rows == 0) {
            if (m_blocks[freed].size >= m_spare.size)
                m_spare = std::move(m_blocks[freed]);
            ++freed;
        }
        m_blocks.erase(m_blocks.begin(), m_blocks.begin() + std::ptrdiff_t(freed));
        // Entries hold block numbers counted from the first block ever made, so moving this base
        // is enough and no entry needs rewriting.
        m_firstBlock += std::uint32_t(freed);
    }
}

// Finds room for up to `bytes` bytes and sets where the entry lies. The row is counted in its
// block at once, but `used` stays put until commit, so a second reserve before that would return
// the same place.
std::byte *TerminalScrollback::reserve(std::size_t bytes, Entry &entry)
{
    if (m_blocks.empty() || m_blocks.back().size - m_blocks.back().used < bytes) {
        Block block;
        if (m_spare.size >= bytes) {
            block = std::move(m_spare);
            m_spare = {};
        } else {
            // A record larger than the usual block gets one that just fits it.
            block.size = std::max(scrollbackBlockBytes, std::uint32_t(bytes));
            block.bytes = std::make_unique_for_overwrite<std::byte[]>(block.size);
        }
        block.used = 0;
        block.rows = 0;
        m_blocks.push_back(std::move(block));
    }
    Block &block = m_blocks.back();
    entry.block = m_firstBlock + std::uint32_t(m_blocks.size() - 1);
    entry.offset = block.used;
    ++block.rows;
    return block.bytes.get() + entry.offset;
}

// Ends the record at its true length, giving back what writeRecord reserved beyond it.
void TerminalScrollback::commit(const Entry &entry, std::size_t bytes)
{
    blockOf(entry).used = entry.offset + std::uint32_t(bytes);
}

// Index 0 is the oldest row, and the index must be below m_count, as it is not checked. The
// pointer is good until the row's block is dropped or cleared.
const std::byte *TerminalScrollback::recordAt(int index) const
{
    std::size_t slot = m_start + std::size_t(index);
    if (slot >= std::size_t(m_capacity))
        slot -= std::size_t(m_capacity);
    const Entry &entry = m_entries[slot];
    return blockOf(entry).bytes.get() + entry.offset;
}

// Reads just the head of the record, past the flags, so the row need not be decoded.
int TerminalScrollback::cellsAt(int index) const
{
    const std::byte *in = recordAt(index) + 1;
    return int(takeScrollbackNumber(in));
}

bool TerminalScrollback::wrappedAt(int index) const
{
    return (std::to_integer<std::uint8_t>(*recordAt(index)) & scrollbackWrapped) != 0;
}

// True when unit i of the text is the character of cell i, so that the text can be cut at any
// column. Equal counts rule out surrogate pairs and escapes, which take two or three units for one
// cell.
bool TerminalScrollback::isPlain(int index) const
{
    const std::byte *in = recordAt(index);
    const auto flags = std::to_integer<std::uint8_t>(*in++);
    const std::size_t cells = takeScrollbackNumber(in);
    const std::size_t units = takeScrollbackNumber(in);
    return !(flags & (scrollbackHasWide | scrollbackHasCombining)) && units == cells;
}

// Appends a record of `from` to the joined line. It must be one isPlain accepts, since the joined
// text is later measured and cut as one unit a cell.
void TerminalScrollback::joinPlain(const TerminalScrollback &from, int index)
{
    Scratch &scratch = *m_scratch;
    const std::byte *in = from.recordAt(index);
    const auto flags = std::to_integer<std::uint8_t>(*in++);
    const std::size_t cells = takeScrollbackNumber(in);
    const std::size_t units = takeScrollbackNumber(in);
    if (flags & scrollbackHasRuns) {
        std::vector<ScrollbackRun> &runs = scratch.runs;
        takeScrollbackRuns(in, runs);
        scratch.joinedRuns.insert(scratch.joinedRuns.end(), runs.begin(), runs.end());
    } else if (cells > 0) {
        // A record without runs still needs one here, or the runs would fall behind the text and
        // later looks would land on the wrong cells.
        scratch.joinedRuns.push_back({std::uint16_t(cells), 0, {TerminalColor::DefaultForeground}, {TerminalColor::DefaultBackground}});
    }
    const std::size_t had = scratch.joinedText.size();
    scratch.joinedText.resize(had + units);
    if (flags & scrollbackNarrowText) {
        for (std::size_t i = 0; i < units; ++i)
            scratch.joinedText[had + i] = char16_t(std::to_integer<std::uint8_t>(in[i]));
    } else {
        std::memcpy(scratch.joinedText.data() + had, in, units * sizeof(char16_t));
    }
}

int TerminalScrollback::joinedCells() const
{
    return int(m_scratch->joinedText.size());
}

// The length without the blanks and spaces at the end, judged by the characters alone whatever
// their colours; 0 if there is nothing else.
int TerminalScrollback::joinedTextEnd() const
{
    const std::vector<char16_t> &text = m_scratch->joinedText;
    std::size_t end = text.size();
    while (end > 0 && (text[end - 1] == 0 || text[end - 1] == u' '))
        --end;
    return int(end);
}

// Stores cells `from` up to `to` of the joined line as one row. The first cut starts at 0 and each
// next one where the last ended, because the place in the runs only moves forward.
void TerminalScrollback::pushJoined(int from, int to, bool wrapped)
{
    if (m_capacity == 0)
        return;
    Scratch &scratch = *m_scratch;
    scratch.runs.clear();
    scratch.wide.clear();
    scratch.combining.clear();
    // Rows are cut in order, so the runs are gone through once for the whole line.
    for (int at = from; at < to && scratch.joinedRun < scratch.joinedRuns.size();) {
        // With runs of 50 and 110 cells cut at 80, the first row takes 50 and 30 and leaves the
        // second run current, starting at 50; the next row takes its other 80 cells.
        const ScrollbackRun &run = scratch.joinedRuns[scratch.joinedRun];
        const int runEnd = int(scratch.joinedRunStart) + run.cells;
        const int take = std::min(runEnd, to) - at;
        // Merges equal looks that met where two records were joined. Default pieces of 80 and 40
        // cells become one run, which writeRecord can then leave out.
        if (!scratch.runs.empty() && scratch.runs.back().attributes == run.attributes && scratch.runs.back().foreground == run.foreground
            && scratch.runs.back().background == run.background && scratch.runs.back().cells + take <= 0xffff) {
            scratch.runs.back().cells = std::uint16_t(scratch.runs.back().cells + take);
        } else {
            ScrollbackRun piece = run;
            piece.cells = std::uint16_t(take);
            scratch.runs.push_back(piece);
        }
        at += take;
        if (at == runEnd) {
            scratch.joinedRunStart = std::size_t(runEnd);
            ++scratch.joinedRun;
        }
    }
    writeRecord(std::size_t(to - from), scratch.joinedText.data() + from, std::size_t(to - from), wrapped);
}

// To be called before each new line is joined; the place in the runs must go back to the start
// along with the lists.
void TerminalScrollback::clearJoined()
{
    Scratch &scratch = *m_scratch;
    scratch.joinedRuns.clear();
    scratch.joinedText.clear();
    scratch.joinedRun = 0;
    scratch.joinedRunStart = 0;
}

// Copies the record byte for byte without decoding it, which works because a record holds no
// pointers or positions within its store.
void TerminalScrollback::pushCopy(const TerminalScrollback &from, int index)
{
    if (m_capacity == 0)
        return;
    const std::byte *const record = from.recordAt(index);
    const std::size_t bytes = scrollbackRecordBytes(record);
    if (m_count == m_capacity)
        dropOldest();
    Entry entry;
    std::memcpy(reserve(bytes, entry), record, bytes);
    commit(entry, bytes);
    append(entry);
}

// The reference lasts until another row that falls in the same cache slot is decoded, or the store
// is cleared.
const TerminalRow &TerminalScrollback::row(int index) const
{
    const std::uint64_t line = m_pushed - std::uint64_t(m_count) + std::uint64_t(index);
    if (m_decoded.empty())
        m_decoded.resize(decodedRows);
    Decoded &decoded = m_decoded[std::size_t(line % decodedRows)];
    if (decoded.line == line)
        return decoded.row;
    decoded.line = line;

    const std::byte *in = recordAt(index);
    const auto flags = std::to_integer<std::uint8_t>(*in++);
    const std::size_t cells = takeScrollbackNumber(in);
    const std::size_t units = takeScrollbackNumber(in);
    Scratch &scratch = *m_scratch;
    scratch.runs.clear();
    scratch.wide.clear();
    scratch.combining.clear();
    if (flags & scrollbackHasRuns)
        takeScrollbackRuns(in, scratch.runs);
    if (flags & scrollbackHasWide)
        takeScrollbackList(in, scratch.wide);
    if (flags & scrollbackHasCombining)
        takeScrollbackList(in, scratch.combining);

    TerminalRow &row = decoded.row;
    // Cells start from the default, which is the final look of a record without runs.
    row.cells.assign(cells, TerminalCell());
    row.combining.clear();
    row.extent = int(cells);
    row.wrapped = (flags & scrollbackWrapped) != 0;
    std::size_t column = 0;
    // Looks go in before the text: they assign the attributes whole and would wipe out the wide
    // and combined bits that decodeScrollbackText adds.
    for (const ScrollbackRun &run : scratch.runs) {
        for (const std::size_t end = column + run.cells; column < end; ++column) {
            TerminalCell &cell = row.cells[column];
            cell.foreground = run.foreground;
            cell.background = run.background;
            cell.attributes = run.attributes;
        }
    }
    if (flags & scrollbackNarrowText) {
        decodeScrollbackText(reinterpret_cast<const std::uint8_t *>(in), scratch.wide, scratch.combining, row);
    } else {
        // Copied out, since a record's text need not start on an even address.
        scratch.text.resize(units);
        std::memcpy(scratch.text.data(), in, units * sizeof(char16_t));
        decodeScrollbackText(scratch.text.data(), scratch.wide, scratch.combining, row);
    }
    return row;
}
