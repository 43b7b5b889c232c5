#pragma once

#include <cstdint>
#include <optional>

// What a line leaves open for the next one: the only thing the tokenizer carries between
// lines. One byte, so the highlighter can keep one per line of a long document.
enum class LineState : std::uint8_t {
    normal = 0,
    blockComment = 1,
    tripleDouble = 2,
    tripleSingle = 3,
    markupTag = 4,
    markupComment = 5,
    codeFence = 6,
    embeddedScript = 7,
    embeddedScriptComment = 8,
    embeddedStyle = 9,
    embeddedStyleComment = 10,
    embeddedStyleBlock = 11,
    cssBlock = 12,
};

namespace LineStates {

// The state stored as `raw`; values above 12 name none.
constexpr std::optional<LineState> fromRawValue(std::uint8_t raw)
{
    if (raw > std::uint8_t(LineState::cssBlock))
        return std::nullopt;
    return LineState(raw);
}

constexpr std::uint8_t rawValue(LineState state)
{
    return std::uint8_t(state);
}

// What one scan of a line found, in a byte: the state it started in and the one it left.
constexpr std::uint8_t unknownScan = 0xFF;

constexpr std::uint8_t packedScan(LineState entry, LineState exit)
{
    return std::uint8_t(rawValue(entry) << 4 | rawValue(exit));
}

// The entry of `unknownScan` is no state at all, so it never equals one.
constexpr LineState scanEntry(std::uint8_t scan)
{
    return LineState(scan >> 4);
}

constexpr LineState scanExit(std::uint8_t scan)
{
    return LineState(scan & 0x0F);
}

} // namespace LineStates
