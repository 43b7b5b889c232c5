/*
 * Answers, per character and style, which single glyph draws it, or hands back laid-out glyph runs
 * for text that needs more. Both lookups try their tables first; on a miss they ask
 * `hasFindingTime`, lay the text out, store the result and charge the time to the current paint.
 * `beginPaint` has to come before each paint's lookups, or the time spent earlier still counts
 * against it.
 */
#include "Terminal/TerminalGlyphCache.h"

#include "Platform/FontCoverage.h"

#include <QGlyphRun>
#include <QTextLayout>

void TerminalGlyphCache::setFonts(const std::array<QFont, 4> &fonts)
{
    FontCoverage::prepare();
    m_fonts = fonts;
    // Stored glyphs hold indexes into this list, so they have to be forgotten along with it.
    // `m_direct` may stay stale, since it is read only where `m_directFound` is set.
    m_rawFonts.clear();
    m_directFound = {};
    m_others.clear();
    for (auto &shaped : m_shaped)
        shaped.clear();
}

void TerminalGlyphCache::beginPaint()
{
    m_findingNanoseconds = 0;
    m_leftForLater = false;
}

const TerminalGlyphCache::Glyph &TerminalGlyphCache::glyph(char32_t character, int style)
{
    static const Glyph later{Glyph::Later, -1, 0, {}};
    const auto styleIndex = std::size_t(style);
    // These are found whatever the budget says and are not charged to it, so they never come back
    // as `Later`.
    if (character < directCharacters) {
        if (!m_directFound[styleIndex][character]) {
            m_direct[styleIndex][character] = find(character, style);
            m_directFound[styleIndex][character] = true;
        }
        return m_direct[styleIndex][character];
    }
    // The style (0 to 3) takes the low two bits: U+4E00 in style 1 gives 0x13801.
    const std::uint64_t key = std::uint64_t(character) << 2 | std::uint64_t(style);
    auto found = m_others.constFind(key);
    if (found != m_others.cend())
        return *found;
    // `later` is not stored, so a later paint looks the character up again.
    if (!hasFindingTime())
        return later;
    found = m_others.insert(key, find(character, style));
    chargeFinding();
    return *found;
}

const QList<QGlyphRun> *TerminalGlyphCache::shapedRuns(const QString &text, int style)
{
    constexpr qsizetype mostShaped = 4096;
    QHash<QString, QList<QGlyphRun>> &shaped = m_shaped[std::size_t(style)];
    if (const auto found = shaped.constFind(text); found != shaped.cend())
        return &*found;
    if (!hasFindingTime())
        return nullptr;
    // A full table is emptied whole, which ends the life of run pointers handed out earlier for
    // this style.
    if (shaped.size() >= mostShaped)
        shaped.clear();
    const auto made = shaped.insert(text, layOut(text, m_fonts[std::size_t(style)]));
    chargeFinding();
    return &*made;
}

bool TerminalGlyphCache::hasFindingTime()
{
    // Checked before a search, not during it: with 3.9 of 4 ms spent another still starts, and may
    // overrun.
    if (m_findingNanoseconds > m_findingBudget) {
        m_leftForLater = true;
        return false;
    }
    m_paintClock.start();
    return true;
}

void TerminalGlyphCache::chargeFinding()
{
    m_findingNanoseconds += m_paintClock.nsecsElapsed();
}

QList<QGlyphRun> TerminalGlyphCache::layOut(const QString &text, const QFont &font)
{
    QTextLayout layout(text, font);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    layout.endLayout();
    if (!line.isValid())
        return {};
    QList<QGlyphRun> runs = layout.glyphRuns();
    // From the layout's top to the baseline, as the cell is drawn.
    for (QGlyphRun &run : runs) {
        QList<QPointF> positions = run.positions();
        // With an ascent of 12, a glyph on the baseline goes from y = 12 to 0.
        for (QPointF &position : positions)
            position.ry() -= line.ascent();
        run.setPositions(positions);
    }
    return runs;
}

bool TerminalGlyphCache::isDrawable(char32_t character)
{
    // Unknown coverage counts as drawable.
    return FontCoverage::covers(character).value_or(true);
}

const TerminalGlyphCache::Glyph &TerminalGlyphCache::shapedGlyph()
{
    static const Glyph shaped{Glyph::Shaped, -1, 0, {}};
    return shaped;
}

TerminalGlyphCache::Glyph TerminalGlyphCache::find(char32_t character, int style)
{
    if (!isDrawable(character))
        return missing(style);
    // Laid out as drawText would, so that the font it falls back to is the same.
    const QList<QGlyphRun> runs = layOut(QString::fromUcs4(&character, 1), m_fonts[std::size_t(style)]);
    if (runs.isEmpty())
        return {};
    if (runs.size() > 1 || runs.first().glyphIndexes().size() != 1)
        return {Glyph::Shaped, -1, 0, {}};
    const QGlyphRun &run = runs.first();
    return {Glyph::Single, fontId(run.rawFont()), run.glyphIndexes().first(), run.positions().first()};
}

TerminalGlyphCache::Glyph TerminalGlyphCache::missing(int style)
{
    // The box of the view's own font, as Qt would draw once it had tried every other.
    return {Glyph::Single, fontId(QRawFont::fromFont(m_fonts[std::size_t(style)])), 0, {}};
}

int TerminalGlyphCache::fontId(const QRawFont &font)
{
    // Ids are positions in an append-only list, so they stay valid until `setFonts`.
    for (std::size_t id = 0; id < m_rawFonts.size(); ++id)
        if (m_rawFonts[id] == font)
            return int(id);
    m_rawFonts.push_back(font);
    return int(m_rawFonts.size() - 1);
}
