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

    static constexpr TextRange fromBounds(qsizetype start, qsizetype end)
    {
        return start <= end ? TextRange{start, end - start} : TextRange{end, start - end};
    }

    friend constexpr bool operator==(const TextRange &, const TextRange &) = default;
};
