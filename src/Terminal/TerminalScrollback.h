#pragma once

#include "Terminal/TerminalRow.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The rows scrolled off the top of the main screen, kept compactly: a row is its text (UTF-16
// units, one byte each while none is above 0xFF) with the cells that show nothing at its end
// left out, and its look as runs of cells that share colours and attributes, beside short lists
// of its wide and combining characters. Ten thousand lines of 117 plain characters take some
// 1.3 MB where rows of cells took 19 MB. Records are appended to blocks that are freed once
// every row in them has been dropped, so the memory stays bounded by the rows kept.
//
// A row read back is decoded into one of a few rows kept for reading: the view draws its
// visible rows from there, and a row read again (while scrolling) is not decoded again.
class TerminalScrollback {
public:
    explicit TerminalScrollback(int capacity);
    ~TerminalScrollback();
    TerminalScrollback(const TerminalScrollback &) = delete;
    TerminalScrollback &operator=(const TerminalScrollback &) = delete;
    TerminalScrollback(TerminalScrollback &&) noexcept;
    TerminalScrollback &operator=(TerminalScrollback &&) noexcept;

    // How many rows are read back at once without one replacing another: a reference from
    // `row` stays good until this many other rows have been read, or the store is cleared.
    static constexpr int decodedRows = 128;

    int capacity() const { return m_capacity; }
    int size() const { return m_count; }
    // Keeps `row` as the newest one, dropping the oldest when full. Cells from the row's extent
    // on and those at its end that show nothing (blanks without background or lines) are left
    // out (but for a wrapped row, whose blanks are inside its line); everything else comes back
    // from `row` as it was.
    void push(const TerminalRow &row);
    // 0 is the oldest row kept.
    const TerminalRow &row(int index) const;
    // What a row holds without reading it back: its cells up to the last one that shows
    // something (all of them when wrapped), and whether its line goes on in the next row.
    int cellsAt(int index) const;
    bool wrappedAt(int index) const;
    // Keeps row `index` of `from` as the newest, as `push(from.row(index))` would, but by
    // copying its record.
    void pushCopy(const TerminalScrollback &from, int index);

    // Plain rows (no wide or combining characters, none beyond U+FFFF) are joined into a line
    // and cut again by their records, without reading them back into cells: `joinPlain` adds
    // row `index` of `from` to the line, `pushJoined` keeps its cells [from, to) as the newest
    // row (cut in order), `clearJoined` starts the next line.
    bool isPlain(int index) const;
    void joinPlain(const TerminalScrollback &from, int index);
    int joinedCells() const;
    // Past the joined line's last character that is not a blank or a space.
    int joinedTextEnd() const;
    void pushJoined(int from, int to, bool wrapped);
    void clearJoined();
    void clear();

    // Everything the store holds on the heap: its blocks, its index and its decoded rows.
    std::size_t bytesUsed() const;

private:
    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::uint32_t size = 0;
        std::uint32_t used = 0;
        int rows = 0;
    };
    struct Entry {
        std::uint32_t block = 0; // the block's number, counted from the first block ever made
        std::uint32_t offset = 0;
    };
    struct Decoded {
        std::uint64_t line = ~std::uint64_t(0);
        TerminalRow row;
    };

    // The lists a row is taken apart into, and its text: kept to be used again for each row.
    struct Scratch;

    void dropOldest();
    void writeRecord(std::size_t cells, const char16_t *text, std::size_t units, bool wrapped);
    const std::byte *recordAt(int index) const;
    void append(const Entry &entry);
    // Room for a record of at most `bytes` at the end of the last block; `commit` says how
    // much of it the record took.
    std::byte *reserve(std::size_t bytes, Entry &entry);
    void commit(const Entry &entry, std::size_t bytes);
    std::size_t next(std::size_t slot) const { return slot + 1 == std::size_t(m_capacity) ? 0 : slot + 1; }
    Block &blockOf(const Entry &entry) { return m_blocks[std::size_t(entry.block - m_firstBlock)]; }
    const Block &blockOf(const Entry &entry) const { return m_blocks[std::size_t(entry.block - m_firstBlock)]; }

    int m_capacity = 0;
    std::vector<Entry> m_entries; // a ring, grown up to the capacity
    std::size_t m_start = 0;
    int m_count = 0;
    std::uint64_t m_pushed = 0; // rows pushed since the last clear: names a row for `m_decoded`
    // Oldest first. A vector rather than a deque: a row pushed or dropped finds its block by
    // plain indexing, and a block leaves the front only once per 32 KB written.
    std::vector<Block> m_blocks;
    std::uint32_t m_firstBlock = 0;
    Block m_spare; // the last block freed, kept to be written again
    std::unique_ptr<Scratch> m_scratch;
    mutable std::vector<Decoded> m_decoded;
};
