/*
 * Turns two tables of 0xRRGGBB values into colour sets and hands an emulator the set that suits
 * the theme. Each set is built once, on first request, and shared by reference afterwards.
 * Applying a theme assembles the complete colour value first and compares it with what the
 * emulator reports, so the setter runs on a real difference.
 */
#include "Core/Terminals/TerminalPalette.h"

#include "Core/Appearance/Theme.h"
#include "Core/Terminals/TerminalEmulator.h"

namespace {

using Table = std::array<quint32, 16>;

constexpr Table darkTable{0x1B1C20, 0xD95C64, 0x58A66A, 0xC89B3C, 0x4E8FD0, 0xA86CC1, 0x3AA6A6, 0xD7D8DC,
                          0x737780, 0xF07B82, 0x79C58A, 0xE3BA5D, 0x75AFE7, 0xC58DDA, 0x67C8C8, 0xFAFAFB};
constexpr Table lightTable{0x24262A, 0xA33A3A, 0x286B3F, 0x765100, 0x145A9C, 0x773F86, 0x006972, 0xE5E7EA,
                           0x676C73, 0xC65353, 0x3F8755, 0x98701C, 0x3377B5, 0x965BA5, 0x20828A, 0xFFFFFF};

quint16 widenedChannel(quint32 rgb, int shift)
{
    // For 0x1B1C20 and a shift of 16 this isolates 0x1B, and 0x1B × 257 is 0x1B1B: the byte is
    // repeated in both halves.
    return quint16(((rgb >> shift) & 0xFF) * 257);
}

TerminalPalette::Colors paletteColors(const Table &table)
{
    TerminalPalette::Colors colors;
    for (std::size_t index = 0; index < table.size(); ++index) {
        const quint32 rgb = table[index];
        colors[index] = QColor::fromRgba64(widenedChannel(rgb, 16), widenedChannel(rgb, 8), widenedChannel(rgb, 0));
    }
    return colors;
}

// The emulator draws in plain RGB; a colour given another way (HSV, say) is converted, and one
// that cannot be (an invalid colour) is passed on as it is.
QColor deviceRgb(const QColor &color)
{
    return color.isValid() ? color.toRgb() : color;
}

} // namespace

const TerminalPalette::Colors &TerminalPalette::dark()
{
    static const Colors colors = paletteColors(darkTable);
    return colors;
}

const TerminalPalette::Colors &TerminalPalette::light()
{
    static const Colors colors = paletteColors(lightTable);
    return colors;
}

void TerminalPalette::apply(const Theme &theme, TerminalEmulator &emulator)
{
    TerminalEmulatorColors colors;
    colors.ansi = theme.isDark ? dark() : light();
    // QColor's equality looks at the colour model too, so the theme's colours are brought to RGB
    // before the comparison below.
    colors.background = deviceRgb(theme.background);
    colors.foreground = deviceRgb(theme.foreground);
    colors.caret = deviceRgb(theme.caret);
    colors.selection = deviceRgb(theme.selection);
    colors.brightColours = true;
    if (emulator.colors() != colors)
        emulator.setColors(colors);
}
