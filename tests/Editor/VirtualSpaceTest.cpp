/*
 * Checks that a distance past a line's end becomes a whole number of columns, with 0 for unusable
 * input and the largest `qsizetype` for an infinite distance.
 */
#include "Editor/VirtualSpace.h"

#include <gtest/gtest.h>

#include <limits>

namespace {

TEST(VirtualSpaceTest, ColumnsPastTheLineEnd)
{
    constexpr double infinity = std::numeric_limits<double>::infinity();
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double fromX;
        double caretX;
        double characterWidth;
        qsizetype columns;
    };
    // The count is (fromX - caretX) / characterWidth, rounded: (110 - 100) / 7 is 1.43 and gives
    // 1. A width of 0.5 would give 100 columns, but counts as unmeasured and gives 0.
    const Case cases[] = {
        {100, 100, 7, 0},   // at the line end
        {90, 100, 7, 0},    // left of it
        {110, 100, 7, 1},   // 1.43
        {111, 100, 7, 2},   // 1.57
        {103.5, 100, 7, 1}, // exactly half a column rounds up
        {103, 100, 7, 0},
        {117.5, 100, 7, 3}, // 2.5
        {150, 100, 0.5, 0}, // a font not measured yet
        {150, 100, 0, 0},
        {150, 100, -7, 0},
        {nan, 100, 7, 0},
        {150, 100, nan, 0},
        {infinity, 100, 7, std::numeric_limits<qsizetype>::max()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(VirtualSpace::columns(c.fromX, c.caretX, c.characterWidth), c.columns)
            << c.fromX << " " << c.caretX << " " << c.characterWidth;
}

} // namespace
