/*
 * Finds rows from paragraphs and paragraphs from rows over two levels: counts per paragraph, and
 * block sums with their running starts. A change of paragraph numbers goes through recountFrom,
 * which rebuilds from the first touched block on, while setRows patches the sums by the
 * difference. Lookups pick a block by its start and then walk inside that block. After each change
 * m_blockStarts is one longer than m_blockSums and ends with m_total.
 */
#include "Text/TextLayoutRowMap.h"

#include <algorithm>

void TextLayoutRowMap::reset(qsizetype count, int rows)
{
    m_rows.clear();
    m_count = std::max<qsizetype>(count, 0);
    m_defaultRows = rows;
    recountFrom(0);
}

void TextLayoutRowMap::setRows(qsizetype paragraph, int rows)
{
    const int old = this->rows(paragraph);
    // Giving an unstored paragraph the default count ends here, so it gains no entry.
    if (old == rows)
        return;
    // The new entries hold the default count, which the block sums already include, so only the
    // difference is added below.
    storeThrough(paragraph + 1);
    m_rows[size_t(paragraph)] = rows;
    const size_t block = size_t(paragraph / blockSize);
    m_blockSums[block] += rows - old;
    for (size_t later = block + 1; later < m_blockStarts.size(); ++later)
        m_blockStarts[later] += rows - old;
    m_total += rows - old;
}

void TextLayoutRowMap::replace(qsizetype first, qsizetype removed, qsizetype inserted, int rows)
{
    if (removed == inserted) {
        for (qsizetype i = 0; i < inserted; ++i)
            setRows(first + i, rows);
        return;
    }
    // Past the stored entries, paragraphs of the reset's count need none.
    if (first < storedCount() || rows != m_defaultRows) {
        storeThrough(first + removed);
        const auto at = m_rows.begin() + first;
        m_rows.erase(at, at + removed);
        m_rows.insert(m_rows.begin() + first, size_t(inserted), rows);
    }
    m_count += inserted - removed;
    // Blocks before this one hold no moved paragraph and keep their sums.
    recountFrom(first / blockSize);
}

qsizetype TextLayoutRowMap::rowOf(qsizetype paragraph) const
{
    // The count itself is allowed and gives the total: with 1024 paragraphs, block 2 reads the
    // extra last start.
    paragraph = std::clamp<qsizetype>(paragraph, 0, paragraphCount());
    const qsizetype block = paragraph / blockSize;
    qsizetype row = m_blockStarts[size_t(block)];
    // With 600 stored and paragraph 700, block 1 adds 88 entries and then 100 default counts.
    const qsizetype stored = std::clamp(storedCount(), block * blockSize, paragraph);
    for (qsizetype i = block * blockSize; i < stored; ++i)
        row += m_rows[size_t(i)];
    return row + (paragraph - stored) * m_defaultRows;
}

qsizetype TextLayoutRowMap::paragraphAtRow(qsizetype row, qsizetype *paragraphStartRow) const
{
    // The first block that ends past `row`, or the last one.
    const qsizetype blocks = qsizetype(m_blockSums.size());
    const auto ends = m_blockStarts.begin() + 1;
    const qsizetype block = std::upper_bound(ends, ends + (blocks - 1), row) - ends;
    qsizetype start = m_blockStarts[size_t(block)];
    qsizetype paragraph = block * blockSize;
    const qsizetype last = paragraphCount() - 1;
    while (paragraph < last && paragraph < storedCount() && start + m_rows[size_t(paragraph)] <= row)
        start += m_rows[size_t(paragraph++)];
    if (paragraph >= storedCount() && paragraph < last && start <= row) {
        // Every paragraph from here on has the same count: the row is found by division.
        const qsizetype fits = m_defaultRows > 0 ? (row - start) / m_defaultRows : last;
        // With 1000 unstored paragraphs of 2 rows, row 1500 starts in block 1 at row 1024; 476 / 2
        // skips 238 paragraphs, to 750.
        const qsizetype skipped = std::min(last - paragraph, fits);
        paragraph += skipped;
        start += skipped * m_defaultRows;
    }
    if (paragraphStartRow)
        *paragraphStartRow = start;
    return paragraph;
}

void TextLayoutRowMap::storeThrough(qsizetype end)
{
    if (end > storedCount())
        m_rows.resize(size_t(end), m_defaultRows);
}

void TextLayoutRowMap::recountFrom(qsizetype firstBlock)
{
    const qsizetype blocks = (paragraphCount() + blockSize - 1) / blockSize;
    m_blockSums.resize(size_t(std::max<qsizetype>(blocks, 1)));
    if (blocks == 0)
        m_blockSums[0] = 0;
    for (qsizetype b = firstBlock; b < blocks; ++b) {
        const qsizetype begin = b * blockSize;
        const qsizetype end = std::min(paragraphCount(), begin + blockSize);
        const qsizetype stored = std::clamp(storedCount(), begin, end);
        qsizetype sum = (end - stored) * m_defaultRows;
        for (qsizetype i = begin; i < stored; ++i)
            sum += m_rows[size_t(i)];
        m_blockSums[size_t(b)] = sum;
    }
    m_blockStarts.resize(m_blockSums.size() + 1);
    // After a cut at the end, firstBlock may equal the number of blocks; the last start is then
    // already the total.
    const size_t from = blocks == 0 ? 0 : std::min(size_t(firstBlock), m_blockSums.size());
    for (size_t b = from; b < m_blockSums.size(); ++b)
        m_blockStarts[b + 1] = m_blockStarts[b] + m_blockSums[b];
    m_total = m_blockStarts.back();
}
