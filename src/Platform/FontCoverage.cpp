/*
 * Merges the character sets of the installed fonts into one bitmap and answers lookups from it.
 * prepare queues the reading on the global thread pool, prepareNow does it on the calling thread,
 * and both go through coverageRead, so it happens once. The finished bitmap is published through
 * an atomic pointer; until then covers returns nothing.
 */
#include "Platform/FontCoverage.h"

#include <QThreadPool>

#include <fontconfig/fontconfig.h>

#include <array>
#include <atomic>
#include <bit>
#include <cstdint>
#include <memory>
#include <mutex>

namespace {

// One past the last Unicode code point, U+10FFFF. At one bit each, the table has 17408 words, or
// 136 KB.
constexpr char32_t characterCount = 0x110000;
using CoverageBits = std::array<std::uint64_t, characterCount / 64>;

std::atomic<const CoverageBits *> coverageBits = nullptr;
// This flag keeps repeated calls of prepare from queueing more tasks; coverageRead guards the
// reading itself.
std::once_flag coverageStarted;
std::once_flag coverageRead;

void addCharacterSet(CoverageBits &bits, FcCharSet *set)
{
    FcChar32 map[FC_CHARSET_MAP_SIZE];
    FcChar32 next = 0;
    for (FcChar32 page = FcCharSetFirstPage(set, map, &next); page != FC_CHARSET_DONE;
         page = FcCharSetNextPage(set, map, &next)) {
        if (page >= characterCount)
            break;
        // A page is 256 characters, 32 to a word of the map.
        for (int word = 0; word < FC_CHARSET_MAP_SIZE; ++word) {
            const char32_t first = page + char32_t(word) * 32;
            // Two map words fill one table word: on page 0, word 2 starts at 64 and fills the low
            // half of bits[1], word 3 starts at 96 and fills the high half.
            bits[first / 64] |= std::uint64_t(map[word]) << (first % 64);
        }
    }
}

void readFontCoverage()
{
    auto bits = std::make_unique<CoverageBits>();
    FcPattern *pattern = FcPatternCreate();
    FcObjectSet *objects = FcObjectSetBuild(FC_CHARSET, nullptr);
    if (FcFontSet *fonts = FcFontList(nullptr, pattern, objects)) {
        for (int index = 0; index < fonts->nfont; ++index) {
            FcCharSet *set = nullptr;
            // The set still belongs to the font's pattern, so it is merged before the font set is
            // destroyed.
            if (FcPatternGetCharSet(fonts->fonts[index], FC_CHARSET, 0, &set) == FcResultMatch && set)
                addCharacterSet(*bits, set);
        }
        FcFontSetDestroy(fonts);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Kept for the life of the process: painters on the main thread read it without a lock.
    coverageBits.store(bits.release(), std::memory_order_release);
}

} // namespace

namespace FontCoverage {

void prepare()
{
    std::call_once(coverageStarted, [] { QThreadPool::globalInstance()->start([] { std::call_once(coverageRead, readFontCoverage); }); });
}

void prepareNow()
{
    std::call_once(coverageRead, readFontCoverage);
}

std::optional<bool> covers(char32_t character)
{
    // Pairs with the release store, so a reader that sees the pointer also sees the filled bitmap.
    const CoverageBits *bits = coverageBits.load(std::memory_order_acquire);
    if (!bits)
        return std::nullopt;
    if (character >= characterCount)
        return false;
    return ((*bits)[character / 64] >> (character % 64) & 1) != 0;
}

} // namespace FontCoverage
