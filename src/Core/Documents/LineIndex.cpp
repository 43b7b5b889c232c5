/*
 * Tells where lines begin and which line holds an offset, either by asking a followed storage or
 * from a gap buffer of starts. A rebuild scans the text or copies a storage's table, then ends in
 * `adopt`, which clears the gap and the pending shift. An edit goes through `apply`, which finds
 * the starts it touches, shifts the later ones and swaps in the new ones. Lookups read through
 * `start`, which adds the pending shift, so a stored value alone may not be a real offset.
 */
#include "Core/Documents/LineIndex.h"

#include "Text/TextLineBreaks.h"
#include "Text/TextStorage.h"

#include <algorithm>

namespace {

// With a single chunk there is nothing left to stop, so the visitor's result is ignored. The
// lambda holds only a view: the characters must outlive it.
LineIndex::ChunkedText contiguous(QStringView text)
{
    return {text.size(), [text](TextRange range, const std::function<bool(QStringView, qsizetype)> &visitor) {
                visitor(text.sliced(range.location, range.length), range.location);
            }};
}

} // namespace

LineIndex::LineIndex() = default;

LineIndex::LineIndex(const TextStorage &storage) : m_isStale(false), m_storage(&storage) {}

qsizetype LineIndex::lineCount() const
{
    return m_storage ? m_storage->lineCount() : qsizetype(m_body.size()) - m_gapLength;
}

void LineIndex::rebuildIfNeeded(QStringView text)
{
    if (m_isStale)
        rebuildIfNeeded(contiguous(text));
}

void LineIndex::rebuildIfNeeded(const ChunkedText &text)
{
    if (!m_isStale)
        return;
    std::vector<qint64> starts;
    // Guesses 32 units a line, with room for at least 16 starts.
    starts.reserve(size_t(text.length < 512 ? 16 : text.length / 32));
    starts.push_back(0);
    if (text.length > 0) {
        text.enumerateChunks({0, text.length}, [&starts](QStringView chunk, qsizetype chunkStart) {
            TextLineBreaks::forEach(chunk, chunkStart, [&starts](qsizetype offset) { starts.push_back(offset + 1); });
            return true;
        });
    }
    adopt(std::move(starts), text.length);
}

void LineIndex::adopt(std::vector<qint64> starts, qint64 textLength)
{
    m_isStale = false;
    m_body = std::move(starts);
    m_textLength = textLength;
    m_gapStart = qsizetype(m_body.size());
    m_gapLength = 0;
    m_stepFrom = m_gapStart;
    m_step = 0;
}

void LineIndex::rebuildIfNeeded(const TextStorage &storage)
{
    if (!m_isStale)
        return;
    const qsizetype count = storage.lineCount();
    std::vector<qint64> starts(size_t(count), 0);
    for (qsizetype line = 0; line < count; ++line)
        starts[size_t(line)] = storage.lineStart(line);
    adopt(std::move(starts), storage.length());
}

qint64 LineIndex::start(qsizetype index) const
{
    if (m_storage)
        return m_storage->lineStart(index);
    return stored(index) + (index >= m_stepFrom ? m_step : 0);
}

std::vector<qint64> LineIndex::starts() const
{
    std::vector<qint64> all(static_cast<size_t>(lineCount()));
    for (qsizetype i = 0; i < lineCount(); ++i)
        all[size_t(i)] = start(i);
    return all;
}

qint64 LineIndex::lineNumber(qint64 at) const
{
    if (m_storage)
        return m_storage->lineAt(std::clamp<qint64>(at, 0, m_storage->length())) + 1;
    if (lineCount() < 2)
        return 1;
    // Finds the last start at or before `at`. Rounding `mid` up matters: with `high` at `low + 1`,
    // rounding down would set `low` to itself forever.
    qsizetype low = 0;
    qsizetype high = lineCount() - 1;
    while (low < high) {
        const qsizetype mid = (low + high + 1) / 2;
        if (at < start(mid))
            high = mid - 1;
        else
            low = mid;
    }
    return low + 1;
}

qsizetype LineIndex::firstStartAfter(qint64 key) const
{
    qsizetype low = 0;
    qsizetype high = lineCount();
    while (low < high) {
        const qsizetype mid = (low + high) / 2;
        if (key < start(mid))
            high = mid;
        else
            low = mid + 1;
    }
    return low;
}

void LineIndex::apply(TextRange editedRange, qint64 delta, QStringView in)
{
    apply(editedRange, delta, contiguous(in));
}

void LineIndex::apply(TextRange editedRange, qint64 delta, const ChunkedText &in)
{
    if (m_isStale || m_storage)
        return;
    const qint64 location = editedRange.location;
    const qint64 newLength = editedRange.length;
    const qint64 oldLength = newLength - delta;
    // Besides a range that does not fit, a delta that does not match the change in the text's
    // length would leave every later start wrong.
    if (location < 0 || newLength < 0 || oldLength < 0 || location + newLength > in.length
        || m_textLength + delta != in.length) {
        m_isStale = true;
        return;
    }
    m_textLength = in.length;

    // The starts that breaks inside the old stretch produced lie in [lo, hi).
    const qsizetype lo = firstStartAfter(location);
    // Both searches compare old offsets, so they must run before the shift.
    const qsizetype hi = firstStartAfter(location + oldLength);

    std::vector<qint64> added;
    if (newLength > 0) {
        in.enumerateChunks(editedRange, [&added](QStringView chunk, qsizetype chunkStart) {
            TextLineBreaks::forEach(chunk, chunkStart, [&added](qsizetype offset) { added.push_back(offset + 1); });
            return true;
        });
    }
    // The shift precedes the replacement because `hi` is an index into the old starts. Inserting
    // "\n" at offset 1 of "a\nb\nc" (starts 0, 2, 4) gives lo = hi = 1 and added = {2}: shifting
    // makes 0, 3, 5, and replacing makes 0, 2, 3, 5.
    if (delta != 0)
        shiftFrom(hi, delta);
    if (lo != hi || !added.empty())
        replace(lo, hi, added);

}

void LineIndex::store(qsizetype index, qint64 value)
{
    // Takes the pending shift off, since `start` adds it back.
    m_body[size_t(index < m_gapStart ? index : index + m_gapLength)] = value - (index >= m_stepFrom ? m_step : 0);
}

void LineIndex::moveGapTo(qsizetype index)
{
    // Source and destination may overlap, so the copy direction depends on which way the gap
    // moves.
    auto body = m_body.begin();
    if (index < m_gapStart)
        std::move_backward(body + index, body + m_gapStart, body + m_gapStart + m_gapLength);
    else if (index > m_gapStart)
        std::move(body + m_gapStart + m_gapLength, body + index + m_gapLength, body + m_gapStart);
    m_gapStart = index;
}

void LineIndex::addToStored(qsizetype from, qsizetype to, qint64 amount)
{
    // The logical range may straddle the gap: two contiguous runs in the body.
    auto body = m_body.begin();
    const qsizetype beforeGap = std::min(to, m_gapStart);
    for (auto it = body + from; it < body + beforeGap; ++it)
        *it += amount;
    for (auto it = body + std::max(from, m_gapStart) + m_gapLength; it < body + to + m_gapLength; ++it)
        *it += amount;
}

void LineIndex::shiftFrom(qsizetype index, qint64 delta)
{
    const qsizetype count = lineCount();
    if (m_stepFrom >= count) {
        m_stepFrom = count;
        m_step = 0;
    }
    if (index >= count)
        return;
    // With 3 pending from index 10, an edit adding 1 at index 14 stores 3 into starts 10 to 13 and
    // leaves 4 pending from 14. At index 6 it stores 1 into starts 6 to 9 and leaves 4 pending
    // from 10.
    if (m_step == 0) {
        m_stepFrom = index;
    } else if (index >= m_stepFrom) {
        // The starts between the pending shift and this edit take it for good.
        addToStored(m_stepFrom, index, m_step);
        m_stepFrom = index;
    } else {
        addToStored(index, m_stepFrom, delta);
    }
    m_step += delta;
}

void LineIndex::replace(qsizetype from, qsizetype to, const std::vector<qint64> &values)
{
    const auto count = qsizetype(values.size());
    moveGapTo(to);
    // The starts in [from, to) now sit just before the gap, so widening it backwards drops them
    // without moving memory.
    m_gapStart = from;
    m_gapLength += to - from;
    // Keeps the pending shift on the same surviving starts, whose indexes move by the change in
    // count.
    if (m_stepFrom >= to)
        m_stepFrom += count - (to - from);
    else if (m_stepFrom > from)
        m_stepFrom = from + count;

    if (m_gapLength < count) {
        // The extra slots join the gap's end, keeping it in one piece, and leave spare room for
        // later edits.
        const qsizetype grow = count - m_gapLength + lineCount() / 16 + 64;
        m_body.insert(m_body.begin() + m_gapStart + m_gapLength, size_t(grow), 0);
        m_gapLength += grow;
    }
    for (qsizetype k = 0; k < count; ++k) {
        // The gap shrinks before the store, so that index `from + k` maps to the slot just freed
        // at its front.
        m_gapStart += 1;
        m_gapLength -= 1;
        store(from + k, values[size_t(k)]);
    }
}
