#include "Text/TextLayoutRowMap.h"

#include <algorithm>
#include <numeric>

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
    if (old == rows)
        return;
    storeThrough(paragraph + 1);
    m_rows[size_t(paragraph)] = rows;
    m_blockSums[size_t(paragraph / blockSize)] += rows - old;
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
    recountFrom(first / blockSize);
}

qsizetype TextLayoutRowMap::rowOf(qsizetype paragraph) const
{
    paragraph = std::clamp<qsizetype>(paragraph, 0, paragraphCount());
    const qsizetype block = paragraph / blockSize;
    qsizetype row = std::accumulate(m_blockSums.begin(), m_blockSums.begin() + block, qsizetype(0));
    const qsizetype stored = std::clamp(storedCount(), block * blockSize, paragraph);
    for (qsizetype i = block * blockSize; i < stored; ++i)
        row += m_rows[size_t(i)];
    return row + (paragraph - stored) * m_defaultRows;
}

qsizetype TextLayoutRowMap::paragraphAtRow(qsizetype row, qsizetype *paragraphStartRow) const
{
    qsizetype start = 0;
    qsizetype block = 0;
    const qsizetype blocks = qsizetype(m_blockSums.size());
    while (block < blocks - 1 && start + m_blockSums[size_t(block)] <= row)
        start += m_blockSums[size_t(block++)];
    qsizetype paragraph = block * blockSize;
    const qsizetype last = paragraphCount() - 1;
    while (paragraph < last && paragraph < storedCount() && start + m_rows[size_t(paragraph)] <= row)
        start += m_rows[size_t(paragraph++)];
    if (paragraph >= storedCount() && paragraph < last && start <= row) {
        // Every paragraph from here on has the same count: the row is found by division.
        const qsizetype fits = m_defaultRows > 0 ? (row - start) / m_defaultRows : last;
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
    m_total = std::accumulate(m_blockSums.begin(), m_blockSums.end(), qsizetype(0));
}
