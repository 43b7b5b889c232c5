// The screen model under libvterm: what output leaves in the cells, the scroll-back and the
// alternate screen, the text the editor tools read, and output no terminal should choke on.

#include "Terminal/TerminalScreen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// One row of the table below: the bytes to feed a fresh screen and what a single cell must then
// hold. Row and column count from zero, while the escape sequences count from one, so "\x1b[3;5H"
// puts its character at row 2, column 4.
struct ScreenCellCase {
    const char *name;
    std::string output;
    int row;
    int column;
    char32_t character;
    TerminalColor foreground;
    TerminalColor background;
    std::uint16_t attributes;
};

// Feeds the whole output in a single write to a new screen that has room for 100 lines of
// scroll-back. Callers own the screen, so the cells they look at last as long as the pointer they
// hold.
std::unique_ptr<TerminalScreen> screenAfter(const std::string &output, int rows = 10, int columns = 40)
{
    auto screen = std::make_unique<TerminalScreen>(rows, columns, 100);
    screen->write(output);
    return screen;
}

TEST(TerminalScreenTest, OutputLeavesTheExpectedCells)
{
    using A = std::uint16_t;
    const TerminalColor fg{TerminalColor::DefaultForeground};
    const TerminalColor bg{TerminalColor::DefaultBackground};
    const auto indexed = [](int index) { return TerminalColor{TerminalColor::Indexed, std::uint8_t(index)}; };
    // SGR 31 to 37 select colours 1 to 7 and 90 to 97 the bright ones from 8 up, so 92 becomes
    // index 10 and 44 becomes background 4. A wide character takes two columns, its own cell and a
    // wideTail marker, which is why the "!" after it stands in column 2. An erase fills with the
    // current background, so column 7 turns blue though nothing was printed there.
    const ScreenCellCase cases[] = {
        {"plain", "abc", 0, 1, U'b', fg, bg, 0},
        {"ansi red", "\x1b[31mR", 0, 0, U'R', indexed(1), bg, 0},
        {"bright green on blue", "\x1b[92;44mG", 0, 0, U'G', indexed(10), indexed(4), 0},
        {"256 colours", "\x1b[38;5;208;48;5;17mX", 0, 0, U'X', indexed(208), indexed(17), 0},
        {"24-bit colours", "\x1b[38;2;1;2;3;48;2;250;251;252mT", 0, 0, U'T', {TerminalColor::Rgb, 1, 2, 3},
         {TerminalColor::Rgb, 250, 251, 252}, 0},
        {"bold italic underline", "\x1b[1;3;4mb", 0, 0, U'b', fg, bg, A(TerminalAttribute::bold | TerminalAttribute::italic | TerminalAttribute::underline)},
        {"reverse strike", "\x1b[7;9ms", 0, 0, U's', fg, bg, A(TerminalAttribute::reverse | TerminalAttribute::strike)},
        {"double underline", "\x1b[21mu", 0, 0, U'u', fg, bg, TerminalAttribute::doubleUnderline},
        {"reset by SGR 0", "\x1b[1;31mx\x1b[0my", 0, 1, U'y', fg, bg, 0},
        {"wide character", "\xe4\xb8\xad!", 0, 0, U'\u4e2d', fg, bg, TerminalAttribute::wide},
        {"after a wide character", "\xe4\xb8\xad!", 0, 2, U'!', fg, bg, 0},
        {"tail of a wide character", "\xe4\xb8\xad", 0, 1, TerminalCell::wideTail, fg, bg, 0},
        {"combining marks", "e\xcc\x81", 0, 0, U'e', fg, bg, TerminalAttribute::combined},
        {"invalid UTF-8", "\xff", 0, 0, U'\ufffd', fg, bg, 0},
        {"cursor addressing", "\x1b[3;5HQ", 2, 4, U'Q', fg, bg, 0},
        {"erase with the background", "\x1b[44m\x1b[2K", 0, 7, TerminalCell::blank, fg, indexed(4), 0},
        {"newline", "a\r\nb", 1, 0, U'b', fg, bg, 0},
    };
    // A fresh screen for each case keeps colours and cursor position from leaking into the next
    // one. The name goes into the message because the failing line is the same for the whole
    // table.
    for (const ScreenCellCase &test : cases) {
        const auto screen = screenAfter(test.output);
        const TerminalCell &cell = screen->row(test.row).cells[std::size_t(test.column)];
        EXPECT_EQ(cell.character, test.character) << test.name;
        EXPECT_EQ(cell.foreground, test.foreground) << test.name;
        EXPECT_EQ(cell.background, test.background) << test.name;
        EXPECT_EQ(cell.attributes, test.attributes) << test.name;
    }
}

TEST(TerminalScreenTest, TextIsTheRowsWithoutTrailingBlanks)
{
    // Four rows are joined by three line breaks: the spaces after "one" are dropped, the empty
    // second row stays as an empty line, and the untouched fourth row adds nothing after the last
    // break. The tail of the wide character adds no character either, and the accent comes back
    // after its base letter.
    const auto screen = screenAfter("one  \r\n\r\n  three \xe4\xb8\xad e\xcc\x81", 4, 20);
    EXPECT_EQ(screen->text(), QStringLiteral("one\n\n  three \u4e2d e\u0301\n"));
}

TEST(TerminalScreenTest, ScrolledRowsGoToTheScrollbackUpToItsLength)
{
    TerminalScreen screen(3, 10, 5);
    for (int line = 0; line < 20; ++line)
        screen.write("line " + std::to_string(line) + "\r\n");
    EXPECT_EQ(screen.scrollbackSize(), 5);
    // Index 0 is the oldest kept row and the highest index the newest, next to the top of the
    // screen.
    EXPECT_EQ(TerminalScreen::rowText(screen.scrollbackRow(0)), QStringLiteral("line 13"));
    EXPECT_EQ(TerminalScreen::rowText(screen.scrollbackRow(4)), QStringLiteral("line 17"));
    EXPECT_EQ(screen.text(), QStringLiteral("line 18\nline 19\n"));
    // Trailing blanks are not kept.
    EXPECT_EQ(screen.scrollbackRow(4).cells.size(), 7u);
}

TEST(TerminalScreenTest, ScrollRegionsMoveOnlyTheirRows)
{
    TerminalScreen screen(5, 10, 10);
    // "\x1b[2;4r" limits scrolling to rows 2 to 4, and the line feed comes with the cursor on the
    // region's last row. So b drops out, c and d move up, row 4 becomes empty, and a and e stay
    // where they are.
    screen.write("a\r\nb\r\nc\r\nd\r\ne\x1b[2;4r\x1b[4;1H\n");
    EXPECT_EQ(screen.text(), QStringLiteral("a\nc\nd\n\ne"));
    // The row that left the region did not leave from the top of the screen, so it must not turn
    // up in the history.
    EXPECT_EQ(screen.scrollbackSize(), 0);
    // "\x1b[r" lifts the region before two lines are inserted at the top. Everything moves down by
    // two, which pushes the empty fourth row and e off the bottom.
    screen.write("\x1b[r\x1b[1;1H\x1b[2L");
    EXPECT_EQ(screen.text(), QStringLiteral("\n\na\nc\nd"));
    // The third row holds "a". Two inserted blanks make it "  a", the typed text makes it "XYa",
    // and deleting one character at the cursor removes the a.
    screen.write("\x1b[3;1H\x1b[2@XY\x1b[1P");
    EXPECT_EQ(TerminalScreen::rowText(screen.row(2)), QStringLiteral("XY"));
}

TEST(TerminalScreenTest, TheAlternateScreenRestoresTheMainOne)
{
    TerminalScreen screen(4, 20, 10);
    screen.write("main text\r\n");
    screen.write("\x1b[?1049h");
    EXPECT_TRUE(screen.isAlternateScreen());
    // Five line breaks from the top of a four-row screen scroll twice, so rows really are lost
    // here. That gives the scroll-back check at the end something to catch.
    screen.write("\x1b[Halternate\r\n\r\n\r\n\r\n\r\nmore");
    EXPECT_TRUE(screen.text().contains(QStringLiteral("more")));
    screen.write("\x1b[?1049l");
    EXPECT_FALSE(screen.isAlternateScreen());
    EXPECT_EQ(screen.text(), QStringLiteral("main text\n\n\n"));
    EXPECT_EQ(screen.scrollbackSize(), 0) << "the alternate screen keeps no scroll-back";
}

TEST(TerminalScreenTest, ResizingToNothingAndBackKeepsAUsableScreen)
{
    TerminalScreen screen(5, 20, 10);
    screen.write("first\r\nsecond\r\nthird\r\nfourth");
    // A size of zero is raised to one row and the smallest allowed width rather than refused.
    screen.resize(0, 0);
    EXPECT_EQ(screen.rows(), 1);
    EXPECT_EQ(screen.columns(), TerminalScreen::minColumns);
    screen.write("more output on a one-cell screen\r\n");
    screen.resize(5, 20);
    EXPECT_EQ(screen.rows(), 5);
    EXPECT_EQ(screen.columns(), 20);
    // Addresses the bottom right corner, index 4 and 19. Writing into the last column must leave
    // the character there and not scroll it away at once.
    screen.write("\x1b[5;20Hz");
    EXPECT_EQ(screen.row(4).cells[19].character, U'z');
    // The cursor stood on the fourth row when the height shrank to one, so the three rows above it
    // had to leave. The output written on the tiny screen may add more, hence a lower bound.
    EXPECT_GE(screen.scrollbackSize(), 3) << "rows above the cursor leave into the scroll-back";
}

TEST(TerminalScreenTest, AnswersDeviceQueriesThroughItsOutput)
{
    TerminalScreen screen(5, 20, 10);
    std::string answers;
    TerminalScreen::Events events;
    // Replies do not go to the screen but back to the program that asked, so they are collected
    // here as the bytes a shell would read.
    events.output = [&answers](std::string_view bytes) { answers.append(bytes); };
    screen.setEvents(std::move(events));
    // The cursor report counts from one, like the command that placed the cursor, so 3;7 must come
    // back unchanged.
    screen.write("\x1b[3;7H\x1b[6n");
    EXPECT_EQ(answers, "\x1b[3;7R");
    answers.clear();
    screen.write("\x1b[c");
    // Just the start of the device attributes reply is fixed here; what follows lists what the
    // terminal supports.
    EXPECT_TRUE(answers.starts_with("\x1b[?")) << answers;
}

TEST(TerminalScreenTest, HostileOutputStaysBounded)
{
    TerminalScreen screen(24, 80, 1000);
    // Parameters and repeat counts in the billions.
    screen.write("x\x1b[999999999999999L\x1b[4294967295@\x1b[2147483647b\x1b[99999999;99999999H\x1b[999999999S\x1b[2147483647X");
    // The sequences above may leave the cursor anywhere, so it is sent home first. Text landing
    // there shows that the screen still obeys after them.
    screen.write("\x1b[1;1Hok");
    EXPECT_TRUE(screen.text().startsWith(QStringLiteral("ok")));

    // A 100 MB line without a break wraps into rows; the scroll-back keeps its length.
    const std::string piece(64 * 1024, 'a');
    // 1,600 pieces of 64 KiB make 100 MiB, which at 80 columns is 1,310,720 rows, far more than
    // the 1,000 that may be kept.
    for (int i = 0; i < 100 * 16; ++i)
        screen.write(piece);
    EXPECT_EQ(screen.scrollbackSize(), 1000);
    screen.write("\r\nafter");
    EXPECT_TRUE(screen.text().endsWith(QStringLiteral("after")));
}

// Whether a cell left out of a scroll-back row looks like the blank that reads back in its place.
bool showsAsBlank(const TerminalCell &cell)
{
    // A blank shows its background and its lines but not its text colour, bold or italic, so those
    // are left out of the check. Reverse counts because it paints the text colour as the
    // background.
    return (cell.character == TerminalCell::blank || cell.character == U' ') && cell.background.kind == TerminalColor::DefaultBackground
        && !(cell.attributes & (TerminalAttribute::reverse | TerminalAttribute::underline | TerminalAttribute::doubleUnderline
                                | TerminalAttribute::strike | TerminalAttribute::combined));
}

TEST(TerminalScreenTest, ScrollbackRowsComeBackAsTheyWereOnScreen)
{
    constexpr int rows = 8;
    constexpr int columns = 30;
    TerminalScreen screen(rows, columns, 100);
    // Eight lines for eight rows, the last without a line break, so nothing has scrolled when the
    // rows are copied.
    screen.write("\x1b[31mred\x1b[0m plain \x1b[1;4;38;2;10;20;30mbold rgb\x1b[0m\r\n"
                 "\xe4\xb8\xad\xe6\x96\x87 wide \x1b[44m\xe5\xad\x97\x1b[0m and \xf0\x9f\x98\x80 emoji\r\n"
                 "e\xcc\x81 a\xcc\x88\xcc\xa3 n\xcc\x83 \x1b[7mreverse\x1b[0m\r\n"
                 "\x1b[7m   \x1b[0m\r\n"
                 "gap\x1b[12Gafter the gap   \r\n"
                 "\x1b[48;5;17m\x1b[K\x1b[0mfilled with blue\r\n"
                 "\x1b[3;9;38;5;208mitalic strike\x1b[0m \xce\xb1\xce\xb2 \xc3\xa9\r\n"
                 "\x1b[4m   \x1b[0m\xe4\xb8\xad\x1b[38;5;99m!");
    // Copies and not references, because the rows on screen change as soon as the output below
    // scrolls them.
    std::vector<TerminalRow> before;
    for (int row = 0; row < rows; ++row)
        before.push_back(screen.row(row));
    // Resets the attributes first, so that rows scrolled in are not coloured by the last line.
    // This break pushes out the first row, and the eight that follow push out the other seven and
    // one empty row, which makes rows + 1.
    screen.write("\x1b[0m\r\n");
    for (int line = 0; line < rows; ++line)
        screen.write("\r\n");
    ASSERT_EQ(screen.scrollbackSize(), rows + 1);
    for (int row = 0; row < rows; ++row) {
        const TerminalRow &original = before[std::size_t(row)];
        const TerminalRow &kept = screen.scrollbackRow(row);
        EXPECT_EQ(TerminalScreen::rowText(kept), TerminalScreen::rowText(original)) << row;
        ASSERT_LE(kept.cells.size(), original.cells.size()) << row;
        for (std::size_t column = 0; column < original.cells.size(); ++column) {
            const TerminalCell &cell = original.cells[column];
            // Past the end of the shortened row there is no cell to compare, so the original must
            // have been one that shows nothing.
            if (column >= kept.cells.size()) {
                EXPECT_TRUE(showsAsBlank(cell)) << row << ":" << column;
                continue;
            }
            EXPECT_EQ(kept.cells[column], cell) << row << ":" << column;
            // A cell carries just a flag for its combining marks. The marks themselves are kept by
            // column beside the cells, so equal cells do not prove equal marks.
            if (cell.attributes & TerminalAttribute::combined) {
                ASSERT_TRUE(kept.combiningAt(int(column))) << row << ":" << column;
                EXPECT_EQ(*kept.combiningAt(int(column)), *original.combiningAt(int(column))) << row << ":" << column;
            }
        }
    }
    EXPECT_EQ(screen.scrollbackRow(1).cells[0].attributes, TerminalAttribute::wide);
    // Three cells have marks, though the a has two of them: the entries count cells and not marks.
    EXPECT_EQ(screen.scrollbackRow(2).combining.size(), 3u);
    EXPECT_EQ(screen.scrollbackRow(3).cells.size(), 3u) << "reverse blanks show, so they are kept";
    EXPECT_EQ(screen.scrollbackRow(5).cells.size(), std::size_t(columns)) << "so is a background";
}

TEST(TerminalScreenTest, TheScrollbackKeepsTheLastLinesUpToItsLength)
{
    constexpr int rows = 10;
    TerminalScreen screen(rows, 40, 10'000);
    // 10,050 lines scroll off; the cursor's row stays empty below the last lines.
    for (int line = 1; line <= 10'050 + rows - 1; ++line)
        screen.write("line " + std::to_string(line) + "\r\n");
    EXPECT_EQ(screen.scrollbackSize(), 10'000);
    EXPECT_EQ(screen.scrolledOffLines(), 10'050);
    EXPECT_EQ(TerminalScreen::rowText(screen.scrollbackRow(0)), QStringLiteral("line 51"));
    EXPECT_EQ(TerminalScreen::rowText(screen.scrollbackRow(9'999)), QStringLiteral("line 10050"));
    EXPECT_EQ(TerminalScreen::rowText(screen.row(0)), QStringLiteral("line 10051"));
    for (int index = 0; index < screen.scrollbackSize(); index += 997)
        EXPECT_EQ(TerminalScreen::rowText(screen.scrollbackRow(index)), QStringLiteral("line %1").arg(51 + index));
}

TEST(TerminalScreenTest, OutputWithoutLineBreaksKeepsTheScrollbackBounded)
{
    struct Case {
        const char *name;
        std::string piece;
        std::size_t part; // of what the rows would take as cells
    };
    std::string colourful;
    // The colour changes at each cell, so neighbours have no formatting in common. It is the hard
    // case for a store that saves space on runs of equal cells.
    for (int cell = 0; cell < 4096; ++cell)
        colourful += "\x1b[38;5;" + std::to_string(cell % 256) + "m" + char('a' + cell % 26);
    // Plain text must fit into an eighth of what its cells would take, which for 1,000 rows of 80
    // is the size of 10,000 cells. With a colour a cell, half is enough.
    const Case cases[] = {{"plain", std::string(64 * 1024, 'a'), 8}, {"a colour a cell", colourful, 2}};
    constexpr int capacity = 1'000;
    constexpr std::size_t output = 20 * 1024 * 1024;
    for (const Case &test : cases) {
        TerminalScreen screen(24, 80, capacity);
        std::size_t fed = 0;
        std::size_t whenFull = 0;
        std::size_t most = 0;
        while (fed < output) {
            screen.write(test.piece);
            fed += test.piece.size();
            // Zero stands for not yet full, so the size is taken once, after the first piece that
            // fills the store.
            if (screen.scrollbackSize() == capacity && whenFull == 0)
                whenFull = screen.scrollbackBytes();
            most = std::max(most, screen.scrollbackBytes());
        }
        EXPECT_EQ(screen.scrollbackSize(), capacity) << test.name;
        // What the store held when it first filled, and a block or two it frees later.
        EXPECT_LE(most, whenFull + 128 * 1024) << test.name;
        EXPECT_LT(most, std::size_t(capacity) * 80 * sizeof(TerminalCell) / test.part) << test.name;
    }
}

TEST(TerminalScreenTest, ResizingDuringOutputKeepsTheScrollbackInOrder)
{
    TerminalScreen screen(12, 40, 300);
    std::string output;
    for (int line = 1; line <= 2'000; ++line)
        output += "line " + std::to_string(line) + "\r\n";
    static constexpr int sizes[][2] = {{5, 20}, {30, 60}, {3, 25}, {12, 40}, {1, 20}, {25, 33}};
    std::size_t piece = 0;
    // Steps of seven bytes do not match the line lengths, so writes and resizes fall in the middle
    // of lines and between \r and \n.
    for (std::size_t offset = 0; offset < output.size(); offset += 7, ++piece) {
        screen.write(std::string_view(output).substr(offset, 7));
        // Resizes at the first piece and then every 97 pieces, or 679 bytes, going round the six
        // sizes.
        if (piece % 97 == 0) {
            const auto &size = sizes[(piece / 97) % std::size(sizes)];
            screen.resize(size[0], size[1]);
        }
    }
    ASSERT_EQ(screen.scrollbackSize(), 300);
    ASSERT_GE(screen.scrolledOffLines(), screen.scrollbackSize());
    // The kept lines run on without a gap into what the screen shows.
    int expected = TerminalScreen::rowText(screen.scrollbackRow(0)).mid(5).toInt();
    // toInt() gives 0 for text that is no number, so this also proves that the oldest row could be
    // read as a line.
    ASSERT_GT(expected, 0);
    for (int index = 0; index < screen.scrollbackSize(); ++index, ++expected)
        ASSERT_EQ(TerminalScreen::rowText(screen.scrollbackRow(index)), QStringLiteral("line %1").arg(expected)) << index;
    // The loop leaves expected one past the newest kept line, which must be the line at the top of
    // the screen: none lost and none doubled where the two meet.
    EXPECT_EQ(TerminalScreen::rowText(screen.row(0)), QStringLiteral("line %1").arg(expected));
}

} // namespace
