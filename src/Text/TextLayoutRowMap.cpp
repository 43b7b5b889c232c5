#include "Text/TextLayoutRowMap.h"

#include <algorithm>
#include <numeric>

void TextLayoutRowMap::reset(qsizetype count, int rows)
{
    m_rows.assign(size_t(std::max<qsizetype>(count, 0)), rows);
    recountFrom(0);
}

void TextLayoutRowMap::setRows(qsizetype paragraph, int rows)
{
    const int old = m_rows[size_t(paragraph)];
    if (old == rows)
        return;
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
    const auto at = m_rows.begin() + first;
    m_rows.erase(at, at + removed);
    m_rows.insert(m_rows.begin() + first, size_t(inserted), rows);
    recountFrom(first / blockSize);
}

qsizetype TextLayoutRowMap::rowOf(qsizetype paragraph) const
{
    paragraph = std::clamp<qsizetype>(paragraph, 0, paragraphCount());
    const qsizetype block = paragraph / blockSize;
    qsizetype row = std::accumulate(m_blockSums.begin(), m_blockSums.begin() + block, qsizetype(0));
    for (qsizetype i = block * blockSize; i < paragraph; ++i)
        row += m_rows[size_t(i)];
    return row;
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
    while (paragraph < last && start + m_rows[size_t(paragraph)] <= row)
        start += m_rows[size_t(paragraph++)];
    if (paragraphStartRow)
        *paragraphStartRow = start;
    return paragraph;
}

void TextLayoutRowMap::recountFrom(qsizetype firstBlock)
{
    const qsizetype blocks = (paragraphCount() + blockSize - 1) / blockSize;
    m_blockSums.resize(size_t(std::max<qsizetype>(blocks, 1)));
    if (blocks == 0)
        m_blockSums[0] = 0;
    for (qsizetype b = firstBlock; b < blocks; ++b) {
        const auto begin = m_rows.begin() + b * blockSize;
        const auto end = m_rows.begin() + std::min(paragraphCount(), (b + 1) * blockSize);
        m_blockSums[size_t(b)] = std::accumulate(begin, end, qsizetype(0));
    }
    m_total = std::accumulate(m_blockSums.begin(), m_blockSums.end(), qsizetype(0));
}
