#pragma once

#include <QtGlobal>

#include <cstdint>
#include <vector>

// How many line fragments (rows) each paragraph of a text takes, with the running totals a
// layout needs to turn a row into a paragraph and back. Rows are kept in blocks whose sums are
// cached, so that a lookup costs a walk over the block sums rather than over every paragraph,
// and a text of half a million lines is re-counted in one pass.
class TextLayoutRowMap {
public:
    // Forgets everything and holds `count` paragraphs of `rows` rows each.
    void reset(qsizetype count, int rows);
    qsizetype paragraphCount() const { return qsizetype(m_rows.size()); }
    qsizetype totalRows() const { return m_total; }

    int rows(qsizetype paragraph) const { return m_rows[size_t(paragraph)]; }
    void setRows(qsizetype paragraph, int rows);
    // Replaces `removed` paragraphs from `first` on by `inserted` paragraphs of `rows` rows each.
    void replace(qsizetype first, qsizetype removed, qsizetype inserted, int rows);

    // The rows before `paragraph`: the row on which it starts.
    qsizetype rowOf(qsizetype paragraph) const;
    // The paragraph on which `row` lies (rows past the end fall in the last paragraph), and the
    // row at which that paragraph starts.
    qsizetype paragraphAtRow(qsizetype row, qsizetype *paragraphStartRow = nullptr) const;

private:
    static constexpr qsizetype blockSize = 512;

    void recountFrom(qsizetype firstBlock);

    std::vector<std::int32_t> m_rows;
    std::vector<qsizetype> m_blockSums;
    qsizetype m_total = 0;
};
