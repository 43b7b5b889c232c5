#pragma once

#include <QColor>

#include <array>

struct Theme;
class TerminalEmulator;

// The colours of the editor's theme in every terminal: one fixed set of sixteen ANSI colours for
// dark themes and one for light themes, beside the theme's own background, foreground, caret
// and selection.
namespace TerminalPalette {

using Colors = std::array<QColor, 16>;

// In ANSI order (black, red, green, yellow, blue, magenta, cyan, white, then the bright eight),
// each 8-bit channel widened to 16 bits by × 257 so that 0xFF stays full (0xFFFF).
const Colors &dark();
const Colors &light();

// Gives `emulator` the palette of the theme's kind, the theme's surface colours and the bright
// colours for bold text. An emulator already showing exactly these colours is left alone, so
// re-applying the same theme neither changes nor redraws anything.
void apply(const Theme &theme, TerminalEmulator &emulator);

} // namespace TerminalPalette
