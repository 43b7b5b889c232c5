#include "Editor/VirtualSpace.h"

#include <cmath>
#include <limits>

namespace VirtualSpace {

qsizetype columns(double fromX, double caretX, double characterWidth)
{
    // Written so that a NaN anywhere also gives 0.
    if (!(characterWidth > 0.5) || !(fromX > caretX))
        return 0;
    const double columns = std::round((fromX - caretX) / characterWidth);
    // A click at an absurd distance (an infinite width of view) must not overflow the count.
    constexpr auto largest = std::numeric_limits<qsizetype>::max();
    return columns >= double(largest) ? largest : qsizetype(columns);
}

} // namespace VirtualSpace
