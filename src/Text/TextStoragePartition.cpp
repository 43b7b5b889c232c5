/*
 * Finds and edits positions in an ascending list whose tail can be shifted without rewriting it.
 * Stored values are whole up to m_step and lack m_stepLength after it, so reads add that amount
 * and insert takes it off. shift first has moveStep settle the entries between two edit points,
 * while insert and erase keep the step beside the entries it divided.
 */
#include "Text/TextStoragePartition.h"

void TextStoragePartition::reset()
{
    const qsizetype zero = 0;
    m_starts.assign(&zero, 1, 16);
    m_step = 0;
    m_stepLength = 0;
}

void TextStoragePartition::assign(std::vector<qsizetype> starts)
{
    Q_ASSERT(!starts.empty() && starts.front() == 0);
    const auto count = qsizetype(starts.size());
    starts.reserve(size_t(capacityFor(count)));
    // Read only after reserve, which may move the elements; moving the vector into the closure
    // leaves its buffer in place.
    qsizetype *values = starts.data();
    const auto capacity = qsizetype(starts.capacity());
    m_starts.adopt(values, count, capacity, [owner = std::move(starts)]() mutable { owner = {}; });
    m_step = 0;
    m_stepLength = 0;
}

void TextStoragePartition::copyStarts(qsizetype index, std::span<qsizetype> out) const
{
    qsizetype *to = out.data();
    m_starts.forEachSegment(index, qsizetype(out.size()), [&](const qsizetype *part, qsizetype n, qsizetype first) {
        for (qsizetype i = 0; i < n; ++i)
            *to++ = part[i] + (first + i > m_step ? m_stepLength : 0);
        return true;
    });
}

qsizetype TextStoragePartition::indexAt(qsizetype offset) const
{
    // A highlighter colours token after token, a layout asks line after line: try the entry of
    // the last look-up and the one after it before searching.
    const qsizetype entries = count();
    for (qsizetype guess = m_hint; guess < entries && guess <= m_hint + 1; ++guess) {
        if (start(guess) > offset)
            break;
        if (guess + 1 == entries || start(guess + 1) > offset) {
            m_hint = guess;
            return guess;
        }
    }
    qsizetype low = 0;
    qsizetype high = count() - 1;
    while (low < high) {
        // Rounding up keeps the loop moving: with low 2 and high 3, middle is 3, where rounding
        // down would give 2 forever.
        const qsizetype middle = low + (high - low + 1) / 2;
        if (start(middle) <= offset)
            low = middle;
        else
            high = middle - 1;
    }
    m_hint = low;
    return low;
}

void TextStoragePartition::insert(qsizetype index, qsizetype start)
{
    if (index > m_step) {
        m_starts.insert(index, start - m_stepLength);
    } else {
        m_starts.insert(index, start);
        ++m_step;
    }
}

void TextStoragePartition::erase(qsizetype index, qsizetype n)
{
    Q_ASSERT(index >= 1 && n >= 0 && index + n <= count());
    if (n <= 0)
        return;
    m_starts.erase(index, n);
    // If the step's own entry is erased, the step falls back before the gap, so the entries that
    // close it still get the pending amount.
    if (m_step >= index + n)
        m_step -= n;
    else if (m_step >= index)
        m_step = index - 1;
    if (m_step >= count() - 1)
        m_stepLength = 0;
}

void TextStoragePartition::shift(qsizetype index, qsizetype delta)
{
    if (delta == 0 || index >= count() - 1)
        return;
    // With starts 0, 10, 20, 30, shift(1, 5) stores only the 5; shift(2, 1) then writes 25 into
    // entry 2, and entry 3 reads 30 + 6.
    moveStep(index);
    m_stepLength += delta;
}

void TextStoragePartition::moveStep(qsizetype index)
{
    if (m_stepLength != 0 && index != m_step) {
        // Entries between the two steps change sides: bring them up to date, or take the
        // pending amount back out of them.
        const qsizetype from = qMin(index, m_step) + 1;
        const qsizetype to = qMax(index, m_step) + 1;
        const qsizetype amount = index > m_step ? m_stepLength : -m_stepLength;
        m_starts.forEachSegmentMutable(from, to - from, [amount](qsizetype *part, qsizetype n) {
            for (qsizetype i = 0; i < n; ++i)
                part[i] += amount;
        });
    }
    m_step = index;
}
