#pragma once

#include <QFont>
#include <QElapsedTimer>
#include <QGlyphRun>
#include <QList>
#include <QString>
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
//
// Finding a glyph the first time can take milliseconds (a fallback font is loaded): a paint
// finds new glyphs for a few milliseconds at most and leaves the rest for the next frame.
class TerminalGlyphCache {
public:
    struct Glyph {
        // Later: not looked for in this paint, drawn by a later one.
        enum Kind : std::uint8_t { Nothing, Single, Shaped, Later };

        Kind kind = Nothing; // Shaped: more than one glyph; draw the character's text instead
        int font = -1; // into font()
        std::uint32_t index = 0;
        QPointF offset; // from the cell's left edge on the baseline
    };

    // The fonts of the styles: regular, bold, italic, bold italic. Forgets every glyph found.
    void setFonts(const std::array<QFont, 4> &fonts);
    const QFont &styleFont(int style) const { return m_fonts[std::size_t(style)]; }

    const Glyph &glyph(char32_t character, int style);
    // The glyph runs of a cell drawn as text, positioned from the cell's left edge on the
    // baseline; null when this paint has no time left to lay it out.
    const QList<QGlyphRun> *shapedRuns(const QString &text, int style);
    // Around one paint: whether it left glyphs for a later one.
    void beginPaint();
    bool leftGlyphsForLater() const { return m_leftForLater; }
    // Whether a character can go to Qt to be drawn as text without making it try every font.
    static bool isDrawable(char32_t character);
    // What a cell drawn as text (a character with its combining marks) takes.
    static const Glyph &shapedGlyph();
    const QRawFont &font(int id) const { return m_rawFonts[std::size_t(id)]; }

    static constexpr qint64 findingBudgetNanoseconds = 4'000'000;
    // For tests: a paint's budget for finding glyphs.
    void setFindingBudget(qint64 nanoseconds) { m_findingBudget = nanoseconds; }

private:
    Glyph find(char32_t character, int style);
    bool hasFindingTime();
    void chargeFinding();
    static QList<QGlyphRun> layOut(const QString &text, const QFont &font);
    Glyph missing(int style);
    int fontId(const QRawFont &font);

    static constexpr char32_t directCharacters = 0x100;

    std::array<QFont, 4> m_fonts;
    std::vector<QRawFont> m_rawFonts;
    // Latin-1 straight from an array (the bulk of most output), the rest hashed.
    std::array<std::array<Glyph, directCharacters>, 4> m_direct{};
    std::array<std::array<bool, directCharacters>, 4> m_directFound{};
    QHash<std::uint64_t, Glyph> m_others;
    // Distinct clusters are many in some output: the oldest go past a few thousand.
    QHash<QString, QList<QGlyphRun>> m_shaped[4];
    QElapsedTimer m_paintClock;
    qint64 m_findingNanoseconds = 0;
    qint64 m_findingBudget = findingBudgetNanoseconds;
    bool m_leftForLater = false;
};
