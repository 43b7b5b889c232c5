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

} // namespace LineStates
