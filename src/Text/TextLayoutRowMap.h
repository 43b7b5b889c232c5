#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

// How many line fragments (rows) each paragraph of a text takes, with the running totals a
// layout needs to turn a row into a paragraph and back. Rows are kept in blocks whose sums are
// cached, so that a lookup costs a walk over the block sums rather than over every paragraph,
// and a text of half a million lines is re-counted in one pass.
//
// Most paragraphs keep the row count they were given when the map was reset (unwrapped, every
// short line is one row), so only the paragraphs up to the last one that was ever given another
// count are stored; those after it hold the reset's count without an entry. A text of millions
// of lines therefore costs nothing per line when it arrives, and no memory that it never needs.
class TextLayoutRowMap {
public:
    // Forgets everything and holds `count` paragraphs of `rows` rows each.
    void reset(qsizetype count, int rows);
    qsizetype paragraphCount() const { return m_count; }
    qsizetype totalRows() const { return m_total; }

    int rows(qsizetype paragraph) const
    {
        return paragraph < storedCount() ? m_rows[size_t(paragraph)] : m_defaultRows;
    }
    void setRows(qsizetype paragraph, int rows);
    // Replaces `removed` paragraphs from `first` on by `inserted` paragraphs of `rows` rows each.
    void replace(qsizetype first, qsizetype removed, qsizetype inserted, int rows);

    // The rows before `paragraph`: the row on which it starts.
    qsizetype rowOf(qsizetype paragraph) const;
    // The paragraph on which `row` lies (rows past the end fall in the last paragraph), and the
    // row at which that paragraph starts.
    qsizetype paragraphAtRow(qsizetype row, qsizetype *paragraphStartRow = nullptr) const;

    // The paragraphs that have an entry of their own; those after them hold the reset's count.
    qsizetype storedCount() const { return qsizetype(m_rows.size()); }

private:
    static constexpr qsizetype blockSize = 512;

    // Gives every paragraph before `end` an entry of its own.
    void storeThrough(qsizetype end);
    void recountFrom(qsizetype firstBlock);

    std::vector<std::int32_t> m_rows;
    std::vector<qsizetype> m_blockSums;
    // The rows before each block, and after the last one: a row is looked up several times a
    // keystroke, and a text of 740,000 lines has some 1,500 blocks to add up otherwise.
    std::vector<qsizetype> m_blockStarts{0, 0};
    qsizetype m_count = 0;
    int m_defaultRows = 1;
    qsizetype m_total = 0;
};
