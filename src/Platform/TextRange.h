#pragma once

#include <QtGlobal>

// A range of UTF-16 code units in a text: the offsets every part of the editor speaks in.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    constexpr qsizetype end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }
    // True when `offset` lies inside the range (the end itself is outside).
    constexpr bool contains(qsizetype offset) const { return offset >= location && offset < end(); }
    // True when the range lies within a text of `textLength` units, with no negative parts
    // and no overflow.
    constexpr bool fitsIn(qsizetype textLength) const
    {
        return location >= 0 && length >= 0 && location <= textLength && length <= textLength - location;
    }

    // The part of the range inside a text of `textLength` units (an empty range at the nearest
    // end when it lies outside), without overflowing however large its parts are.
    constexpr TextRange clampedTo(qsizetype textLength) const
    {
        const qsizetype start = location < 0 ? 0 : location > textLength ? textLength : location;
        const qsizetype extent = length < 0 ? 0 : length;
        const qsizetype stop = location > textLength - extent ? textLength : location + extent;
        return TextRange{start, stop > start ? stop - start : 0};
    }

    static constexpr TextRange fromBounds(qsizetype start, qsizetype end)
    {
        return start <= end ? TextRange{start, end - start} : TextRange{end, start - end};
    }

    friend constexpr bool operator==(const TextRange &, const TextRange &) = default;
};
