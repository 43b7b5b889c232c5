/*
 * Collects replacements in text order, with their new texts end to end in one string, and moves
 * offsets across them. Both ways of appending pass through accepts, which keeps the ranges ordered
 * and apart; fitsIn and mapOffsets rely on that order.
 */
#include "Text/TextReplacements.h"

#include <algorithm>
#include <limits>

bool TextReplacements::accepts(TextRange range) const
{
    // Compared by subtraction, since location + length could overflow.
    if (range.location < 0 || range.length < 0 || range.location > std::numeric_limits<qsizetype>::max() - range.length)
        return false;
    return m_entries.empty() || range.location >= m_entries.back().location + m_entries.back().length;
}

bool TextReplacements::append(TextRange range, QStringView text)
{
    QChar *out = appendUninitialized(range, text.size());
    if (!out)
        return false;
    std::copy(text.begin(), text.end(), out);
    return true;
}

QChar *TextReplacements::appendUninitialized(TextRange range, qsizetype textLength)
{
    if (!accepts(range) || textLength < 0)
        return nullptr;
    const qsizetype start = m_texts.size();
    m_texts.resize(start + textLength);
    // The entry's text end is also the start of the next entry's text.
    m_entries.push_back(Entry{range.location, range.length, start + textLength});
    m_changeInLength += textLength - range.length;
    return m_texts.data() + start;
}

void TextReplacements::reserve(qsizetype count, qsizetype textLength)
{
    m_entries.reserve(count);
    m_texts.reserve(textLength);
}

bool TextReplacements::fitsIn(qsizetype length) const
{
    // The ranges are in order and apart: the last one ends last.
    return m_entries.empty() || range(count() - 1).fitsIn(length);
}

void TextReplacements::mapOffsets(std::span<qsizetype> offsets, Inside inside) const
{
    // Both carry over from one offset to the next, so the offsets must ascend. With {10, 4} giving
    // way to 6 units, offset 14 becomes 16, and offset 12 becomes 10 with toStart or stays 12 with
    // keepPlace.
    qsizetype index = 0;
    qsizetype shift = 0;
    for (qsizetype &offset : offsets) {
        for (; index < count() && range(index).location < offset && range(index).end() <= offset; ++index)
            shift += text(index).size() - range(index).length;
        if (index == count() || range(index).location >= offset) {
            offset += shift;
            continue;
        }
        const qsizetype kept = inside == Inside::keepPlace ? qMin(offset - range(index).location, text(index).size()) : 0;
        offset = range(index).location + shift + kept;
    }
}

qsizetype TextReplacements::memoryUsage() const
{
    return qsizetype(m_entries.capacity() * sizeof(Entry)) + m_texts.capacity() * qsizetype(sizeof(QChar));
}
