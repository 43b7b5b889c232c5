// Which cells the screen says changed since its damage was last cleared: the view repaints
// those and no more, so a cell missed here would stay stale on screen.

#include "Terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

struct DamageCase {
    const char *name;
    std::string before; // written, then the damage cleared
    std::string output;
    // The damaged columns of each row of a 4 × 20 screen, {0, 0} for none.
    std::vector<std::pair<int, int>> rows;
};

TEST(TerminalScreenDamageTest, OutputDamagesTheCellsItChangesAndTheCursorsCells)
{
    const std::pair<int, int> none{0, 0};
    const std::pair<int, int> all{0, 20};
    const DamageCase cases[] = {
        {"nothing written", "", "", {none, none, none, none}},
        {"a letter typed after a prompt", "$ ", "a", {{2, 5}, none, none, none}},
        {"a letter overwritten, the cursor back where it was", "$ ab", "\bc", {{3, 4}, none, none, none}},
        {"a wide character", "", "\xe6\xbc\xa2", {{0, 4}, none, none, none}},
        {"a line ended by the child", "$ ls", "\r\n", {{4, 6}, {0, 2}, none, none}},
        {"the rest of a row erased", "0123456789\x1b[1;5H", "\x1b[K", {{4, 20}, none, none, none}},
        {"a row erased far from the cursor", "\x1b[2;1Habc\x1b[4;1H", "\x1b[2;1H\x1b[2K\x1b[4;1H", {none, all, none, none}},
        {"cells inserted into a row", "abcdef\x1b[1;3H", "\x1b[2@", {{2, 20}, none, none, none}},
        {"a glyph at the edge then one on the next row", "\x1b[1;20H", "xy", {{19, 20}, {0, 3}, none, none}},
        {"the cursor moved alone", "", "\x1b[3;7H", {{0, 2}, none, {6, 8}, none}},
        {"the whole screen scrolled", "\x1b[4;1H", "\n", {all, all, all, all}},
        {"the alternate screen", "", "\x1b[?1049h", {all, all, all, all}},
    };
    for (const DamageCase &test : cases) {
        TerminalScreen screen(4, 20, 100);
        screen.write(test.before);
        screen.clearDamage();
        screen.write(test.output);
        for (int row = 0; row < 4; ++row) {
            const std::pair<int, int> expected = test.rows[std::size_t(row)];
            EXPECT_EQ(screen.damagedColumns(row), expected) << test.name << ", row " << row;
            EXPECT_EQ(screen.isDamaged(row), expected.first < expected.second) << test.name << ", row " << row;
        }
        EXPECT_EQ(screen.hasDamage(), test.output.size() > 0) << test.name;
    }
}

} // namespace
