#pragma once

#include <optional>

// Which characters some installed font can draw. Asking Qt for the glyph of a character that no
// font has makes it load every fallback font on the desktop in turn (about 30 ms on a desktop
// with the Noto families, on the thread that paints); a terminal printing binary data meets such
// characters at every frame. The fonts' character sets are read once, from fontconfig, on a
// worker thread.
namespace FontCoverage {

// Starts reading on a worker thread unless done or under way. Safe from any thread.
void prepare();
// Whether some font covers `character`; nothing until the reading is done.
std::optional<bool> covers(char32_t character);
// For tests: reads now, on this thread, and waits for a reading under way.
void prepareNow();

} // namespace FontCoverage
