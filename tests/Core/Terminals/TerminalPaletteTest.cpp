// The terminal's sixteen ANSI colours for dark and light themes, kept with 16-bit channels.

#include "Core/Terminals/TerminalPalette.h"

#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

namespace {

// Compares every entry of the dark and light palettes with a table of expected 0xRRGGBB values, in
// order, so a swapped or shifted colour fails at its own index. One helper does this for both
// palettes, checking the 8-bit colour first and then each 16-bit channel. The second test spells
// out a few widened values as literals, independent of the helper's arithmetic.
constexpr quint32 expectedDark[16]{0x1B1C20, 0xD95C64, 0x58A66A, 0xC89B3C, 0x4E8FD0, 0xA86CC1, 0x3AA6A6, 0xD7D8DC,
                                   0x737780, 0xF07B82, 0x79C58A, 0xE3BA5D, 0x75AFE7, 0xC58DDA, 0x67C8C8, 0xFAFAFB};
constexpr quint32 expectedLight[16]{0x24262A, 0xA33A3A, 0x286B3F, 0x765100, 0x145A9C, 0x773F86, 0x006972, 0xE5E7EA,
                                    0x676C73, 0xC65353, 0x3F8755, 0x98701C, 0x3377B5, 0x965BA5, 0x20828A, 0xFFFFFF};

void expectPalette(const TerminalPalette::Colors &colors, const quint32 (&expected)[16])
{
    for (std::size_t index = 0; index < 16; ++index) {
        const quint32 rgb = expected[index];
        const QRgba64 wide = colors[index].rgba64();
        // rgb() puts an opaque alpha in the top byte, which the tables leave out, so the mask
        // drops it.
        EXPECT_EQ(colors[index].rgb() & 0xFFFFFF, rgb) << index;
        // Multiplying a byte by 257 (0x101) writes it twice: 0xD9 * 257 is 0xD9D9.
        EXPECT_EQ(wide.red(), ((rgb >> 16) & 0xFF) * 257) << index;
        EXPECT_EQ(wide.green(), ((rgb >> 8) & 0xFF) * 257) << index;
        EXPECT_EQ(wide.blue(), (rgb & 0xFF) * 257) << index;
        EXPECT_EQ(wide.alpha(), 0xFFFF) << index;
    }
}

TEST(TerminalPaletteTest, DarkAndLightTablesInAnsiOrder)
{
    expectPalette(TerminalPalette::dark(), expectedDark);
    expectPalette(TerminalPalette::light(), expectedLight);
}

TEST(TerminalPaletteTest, RedIsWidenedByRepeatingEachByte)
{
    EXPECT_EQ(TerminalPalette::dark()[1].rgb() & 0xFFFFFF, 0xD95C64u);
    EXPECT_EQ(TerminalPalette::light()[1].rgb() & 0xFFFFFF, 0xA33A3Au);
    const QRgba64 red = TerminalPalette::dark()[1].rgba64();
    EXPECT_EQ(red.red(), 0xD9D9);
    EXPECT_EQ(red.green(), 0x5C5C);
    EXPECT_EQ(red.blue(), 0x6464);
    // The ends of the range stay the ends.
    EXPECT_EQ(TerminalPalette::light()[15].rgba64().red(), 0xFFFF);
    EXPECT_EQ(TerminalPalette::light()[6].rgba64().red(), 0x0000);
}

} // namespace
