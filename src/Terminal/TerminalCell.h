#pragma once

#include <cstdint>

// A colour as the child set it: the default foreground or background, one of the 256 indexed
// colours, or a 24-bit one. It is resolved against the palette only when drawn, so a palette
// change recolours what is already on the screen.
struct TerminalColor {
    enum Kind : std::uint8_t { DefaultForeground, DefaultBackground, Indexed, Rgb };

    Kind kind = DefaultForeground;
    std::uint8_t red = 0; // the index of an indexed colour
    std::uint8_t green = 0;
    std::uint8_t blue = 0;

    bool operator==(const TerminalColor &) const = default;
};

// The attributes of a cell, as bits.
namespace TerminalAttribute {
inline constexpr std::uint16_t bold = 1 << 0;
inline constexpr std::uint16_t italic = 1 << 1;
inline constexpr std::uint16_t underline = 1 << 2;
inline constexpr std::uint16_t doubleUnderline = 1 << 3;
inline constexpr std::uint16_t reverse = 1 << 4;
inline constexpr std::uint16_t strike = 1 << 5;
inline constexpr std::uint16_t blink = 1 << 6;
// The first cell of a character two cells wide; the second holds `TerminalCell::wideTail`.
inline constexpr std::uint16_t wide = 1 << 7;
// Combining characters follow the base character; the row keeps them.
inline constexpr std::uint16_t combined = 1 << 8;
// A blank at the edge of a wrapped row that a wide character did not fit in: it went to the
// start of the next row. No part of the line's text.
inline constexpr std::uint16_t edgePadding = 1 << 9;
} // namespace TerminalAttribute

// One cell of the screen: 16 bytes, so that a row of 200 cells is three kilobytes.
struct TerminalCell {
    static constexpr char32_t blank = 0;
    static constexpr char32_t wideTail = 0xffffffff;

    char32_t character = blank;
    TerminalColor foreground{TerminalColor::DefaultForeground};
    TerminalColor background{TerminalColor::DefaultBackground};
    std::uint16_t attributes = 0;
    // Named rather than left as padding, so that a cell is copied as 16 whole bytes: around two
    // bytes of padding GCC copies it in overlapping pieces through the stack, and every blank
    // or glyph written waits on a stalled load.
    std::uint16_t unused = 0;

    bool operator==(const TerminalCell &) const = default;

    // A blank or a space with nothing drawn on it: what a row may end in without showing it.
    bool showsNothing() const
    {
        constexpr std::uint16_t visibleOnBlank = TerminalAttribute::reverse | TerminalAttribute::underline
            | TerminalAttribute::doubleUnderline | TerminalAttribute::strike | TerminalAttribute::combined;
        return (character == blank || character == U' ') && background.kind == TerminalColor::DefaultBackground
            && !(attributes & visibleOnBlank);
    }
};

static_assert(sizeof(TerminalCell) == 16);
