/*
 * Scales a font by the ratio of a design size to 13, in points or in pixels, whichever unit the
 * base uses.
 */
#include "Views/Terminal/TerminalPanelFonts.h"

#include <algorithm>

namespace TerminalPanelFonts {

QFont font(const QFont &base, double points, QFont::Weight weight)
{
    // A base set in pixels reports no point size; 16 pixels at 11 then give int(13.54 + 0.5) = 14
    // pixels.
    QFont sized = base;
    if (base.pointSizeF() > 0)
        sized.setPointSizeF(base.pointSizeF() * points / designBodyPoints);
    else
        sized.setPixelSize(std::max(1, int(base.pixelSize() * points / designBodyPoints + 0.5)));
    sized.setWeight(weight);
    return sized;
}

} // namespace TerminalPanelFonts
