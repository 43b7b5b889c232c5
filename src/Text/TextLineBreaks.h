#pragma once

#include <QStringView>

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Where a text's lines end: its "\n" units (the only break inside the text system).
namespace TextLineBreaks {

// Calls `onBreak` with the offset of every "\n" in the chunk, in order, `chunkStart` being the
// chunk's own offset. Sixteen units at a time where the processor allows: finding the lines
// reads the whole text, and most units are not breaks.
template <typename OnBreak>
void forEach(QStringView chunk, qsizetype chunkStart, OnBreak &&onBreak)
{
    const char16_t *units = chunk.utf16();
    const qsizetype count = chunk.size();
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i newline = _mm_set1_epi16(u'\n');
    for (; i + 16 <= count; i += 16) {
        const __m128i low = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i)), newline);
        const __m128i high
            = _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i *>(units + i + 8)), newline);
        auto mask = unsigned(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
        while (mask != 0) {
            onBreak(chunkStart + i + std::countr_zero(mask));
            mask &= mask - 1;
        }
    }
#endif
    for (; i < count; ++i) {
        if (units[i] == u'\n')
            onBreak(chunkStart + i);
    }
}

} // namespace TextLineBreaks
