#pragma once

#include <QtGlobal>

#include <cstring>

// How far two stretches of text are equal, compared as memory. Private to src/Core/Diff.
namespace UnifiedDiffDetail {

// Memory compares in blocks find where long equal stretches end far faster than a unit loop.
inline constexpr qsizetype compareBlock = 2048;

inline qsizetype equalUnitsAtStart(const char16_t *a, const char16_t *b, qsizetype length)
{
    qsizetype i = 0;
    while (i + compareBlock <= length && std::memcmp(a + i, b + i, size_t(compareBlock) * 2) == 0)
        i += compareBlock;
    while (i < length && a[i] == b[i])
        ++i;
    return i;
}

// How many units end both `a` and `b`, each `length` long or longer, the same.
inline qsizetype equalUnitsAtEnd(const char16_t *aEnd, const char16_t *bEnd, qsizetype length)
{
    qsizetype i = 0;
    while (i + compareBlock <= length
           && std::memcmp(aEnd - i - compareBlock, bEnd - i - compareBlock, size_t(compareBlock) * 2) == 0)
        i += compareBlock;
    while (i < length && aEnd[-i - 1] == bEnd[-i - 1])
        ++i;
    return i;
}

} // namespace UnifiedDiffDetail
