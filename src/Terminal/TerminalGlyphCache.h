#pragma once

#include <QFont>
#include <QHash>
#include <QPointF>
#include <QRawFont>

#include <array>
#include <cstdint>
#include <vector>

// The glyph that draws one character in one of the view's four styles, found once per font.
// QPainter::drawText lays out and shapes its text and looks for a fallback font on every call;
// a screen of 4,800 cells in their own colours paid that 4,800 times a frame. Characters whose
// glyph lives in a fallback font keep that font here, so a row of CJK or emoji draws as glyph
// runs too.
class TerminalGlyphCache {
public:
    struct Glyph {
        enum Kind : std::uint8_t { Nothing, Single, Shaped };

        Kind kind = Nothing; // Shaped: more than one glyph; draw the character's text instead
        int font = -1; // into font()
        std::uint32_t index = 0;
        QPointF offset; // from the cell's left edge on the baseline
    };

    // The fonts of the styles: regular, bold, italic, bold italic. Forgets every glyph found.
    void setFonts(const std::array<QFont, 4> &fonts);
    const QFont &styleFont(int style) const { return m_fonts[std::size_t(style)]; }

    const Glyph &glyph(char32_t character, int style);
    // What a cell drawn as text (a character with its combining marks) takes.
    static const Glyph &shapedGlyph();
    const QRawFont &font(int id) const { return m_rawFonts[std::size_t(id)]; }

private:
    Glyph find(char32_t character, int style);
    int fontId(const QRawFont &font);

    static constexpr char32_t directCharacters = 0x100;

    std::array<QFont, 4> m_fonts;
    std::vector<QRawFont> m_rawFonts;
    // Latin-1 straight from an array (the bulk of most output), the rest hashed.
    std::array<std::array<Glyph, directCharacters>, 4> m_direct{};
    std::array<std::array<bool, directCharacters>, 4> m_directFound{};
    QHash<std::uint64_t, Glyph> m_others;
};
