#pragma once

#include <QtGlobal>

// Where the caret lands when the user clicks past the end of a line with virtual space on:
// the text view measures where the line's text ends, and this turns the rest of the way to the
// click into whole character columns.
namespace VirtualSpace {

// A caret in virtual space: where it stands in the text (a line's end) and how many columns
// beyond that it is drawn.
struct Caret {
    qsizetype location = 0;
    qsizetype columns = 0;

    friend bool operator==(const Caret &, const Caret &) = default;
};

// The number of columns between `caretX` (the right edge of the line's last glyph, text
// container inset included) and a click at `fromX`, rounded to the nearest column, halves away
// from the line. 0 for a click at or before the line end, and while `characterWidth` is 0.5 or
// less (a font not measured yet).
qsizetype columns(double fromX, double caretX, double characterWidth);

} // namespace VirtualSpace
