// Finding a glyph can load fonts: what no font has never goes to Qt's fallback, and a paint
// looks for new glyphs only within its budget, leaving the rest to the next one.

#include "Terminal/TerminalGlyphCache.h"

#include "Platform/FontCoverage.h"

#include <QFontDatabase>

#include <gtest/gtest.h>

namespace {

class TerminalGlyphCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FontCoverage::prepareNow();
        const QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        m_font = font;
        m_cache.setFonts({font, font, font, font});
    }

    QFont m_font;
    TerminalGlyphCache m_cache;
};

TEST_F(TerminalGlyphCacheTest, CharactersNoFontHasAreTheViewFontsBox)
{
    EXPECT_TRUE(TerminalGlyphCache::isDrawable(U'A'));
    // Noncharacters: no font maps them.
    for (const char32_t character : {U'\uFFFE', char32_t(0x10FFFF), char32_t(0x10FFFE)}) {
        EXPECT_FALSE(TerminalGlyphCache::isDrawable(character)) << std::hex << unsigned(character);
        m_cache.beginPaint();
        const TerminalGlyphCache::Glyph &glyph = m_cache.glyph(character, 0);
        EXPECT_EQ(glyph.kind, TerminalGlyphCache::Glyph::Single);
        EXPECT_EQ(glyph.index, 0u);
        EXPECT_EQ(m_cache.font(glyph.font), QRawFont::fromFont(m_font));
    }
}

TEST_F(TerminalGlyphCacheTest, APaintPastItsBudgetLeavesNewGlyphsForTheNext)
{
    m_cache.setFindingBudget(0);
    m_cache.beginPaint();
    EXPECT_NE(m_cache.glyph(U'\u4E00', 0).kind, TerminalGlyphCache::Glyph::Later);
    EXPECT_EQ(m_cache.glyph(U'\u4E01', 0).kind, TerminalGlyphCache::Glyph::Later);
    EXPECT_NE(m_cache.glyph(U'\u4E00', 0).kind, TerminalGlyphCache::Glyph::Later) << "found once, kept";
    EXPECT_EQ(m_cache.glyph(U'x', 0).kind, TerminalGlyphCache::Glyph::Single) << "Latin-1 is always looked up";
    EXPECT_TRUE(m_cache.leftGlyphsForLater());

    m_cache.beginPaint();
    EXPECT_NE(m_cache.glyph(U'\u4E01', 0).kind, TerminalGlyphCache::Glyph::Later);
    EXPECT_FALSE(m_cache.leftGlyphsForLater());
}

} // namespace
