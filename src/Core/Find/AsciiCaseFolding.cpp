#include "Core/Find/AsciiCaseFolding.h"

#include <unicode/uchar.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

namespace {

// Every code point beyond ASCII whose full case folding holds an ASCII character, ascending;
// none when the character database cannot tell which.
const std::optional<std::vector<char32_t>> &foldingToAscii()
{
    static const std::optional<std::vector<char32_t>> points = []() -> std::optional<std::vector<char32_t>> {
        std::vector<char32_t> found;
        UErrorCode status = U_ZERO_ERROR;
        icu::UnicodeSet folding;
        folding.applyIntPropertyValue(UCHAR_CHANGES_WHEN_CASEFOLDED, 1, status);
        if (U_FAILURE(status))
            return std::nullopt;
        for (int32_t range = 0; range < folding.getRangeCount(); ++range) {
            for (UChar32 point = std::max<UChar32>(folding.getRangeStart(range), 0x80);
                 point <= folding.getRangeEnd(range); ++point) {
                icu::UnicodeString folded(point);
                folded.foldCase();
                for (int32_t at = 0; at < folded.length(); ++at) {
                    if (folded.charAt(at) < 0x80) {
                        found.push_back(char32_t(point));
                        break;
                    }
                }
            }
        }
        return found;
    }();
    return points;
}

bool foldsToAscii(char32_t point)
{
    const std::optional<std::vector<char32_t>> &points = foldingToAscii();
    return !points || std::binary_search(points->begin(), points->end(), point);
}

// The length of the well-formed UTF-8 sequence at `at` and its code point; 0 where there is none.
int utf8Sequence(QByteArrayView bytes, qsizetype at, char32_t &point)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        value = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        value = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        value = lead & 0x07;
    } else {
        return 0;
    }
    if (bytes.size() - at < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(at + i);
        if ((next & 0xC0) != 0x80)
            return 0;
        value = (value << 6) | (next & 0x3F);
    }
    static constexpr char32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < shortest[length] || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    point = value;
    return length;
}

} // namespace

namespace AsciiCaseFolding {

bool mayFoldToAscii(QByteArrayView bytes)
{
    for (qsizetype at = 0; at < bytes.size(); ++at) {
        // Runs of ASCII, most of any source file, eight bytes at a time.
        for (quint64 word = 0; at + 8 <= bytes.size(); at += 8) {
            std::memcpy(&word, bytes.data() + at, 8);
            if (word & 0x8080808080808080ULL)
                break;
        }
        if (at >= bytes.size())
            break;
        const auto byte = static_cast<unsigned char>(bytes[at]);
        if (byte < 0x80)
            continue;
        // Each byte as Latin-1 too, whatever UTF-8 makes of it: a file with one stray byte is
        // read as Latin-1 whole.
        if (foldsToAscii(byte))
            return true;
        char32_t point = 0;
        if (utf8Sequence(bytes, at, point) > 0 && foldsToAscii(point))
            return true;
    }
    return false;
}

} // namespace AsciiCaseFolding
