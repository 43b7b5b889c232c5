#include "Terminal/TerminalGlyphCache.h"

#include <QGlyphRun>
#include <QTextLayout>

void TerminalGlyphCache::setFonts(const std::array<QFont, 4> &fonts)
{
    m_fonts = fonts;
    m_rawFonts.clear();
    m_directFound = {};
    m_others.clear();
}

const TerminalGlyphCache::Glyph &TerminalGlyphCache::glyph(char32_t character, int style)
{
    const auto styleIndex = std::size_t(style);
    if (character < directCharacters) {
        if (!m_directFound[styleIndex][character]) {
            m_direct[styleIndex][character] = find(character, style);
            m_directFound[styleIndex][character] = true;
        }
        return m_direct[styleIndex][character];
    }
    const std::uint64_t key = std::uint64_t(character) << 2 | std::uint64_t(style);
    auto found = m_others.constFind(key);
    if (found == m_others.cend())
        found = m_others.insert(key, find(character, style));
    return *found;
}

const TerminalGlyphCache::Glyph &TerminalGlyphCache::shapedGlyph()
{
    static const Glyph shaped{Glyph::Shaped, -1, 0, {}};
    return shaped;
}

TerminalGlyphCache::Glyph TerminalGlyphCache::find(char32_t character, int style)
{
    // Laid out as drawText would, so that the font it falls back to is the same.
    QTextLayout layout(QString::fromUcs4(&character, 1), m_fonts[std::size_t(style)]);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return {};
    const QList<QGlyphRun> runs = layout.glyphRuns();
    if (runs.isEmpty())
        return {};
    if (runs.size() > 1 || runs.first().glyphIndexes().size() != 1)
        return {Glyph::Shaped, -1, 0, {}};
    const QGlyphRun &run = runs.first();
    const QPointF position = run.positions().first();
    return {Glyph::Single, fontId(run.rawFont()), run.glyphIndexes().first(), QPointF(position.x(), position.y() - line.ascent())};
}

int TerminalGlyphCache::fontId(const QRawFont &font)
{
    for (std::size_t id = 0; id < m_rawFonts.size(); ++id)
        if (m_rawFonts[id] == font)
            return int(id);
    m_rawFonts.push_back(font);
    return int(m_rawFonts.size() - 1);
}
