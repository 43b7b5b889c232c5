// A change of width lays the main screen's lines out again: rows the output wrapped onto join
// and wrap at the new width, lines the output ended stay ended, the cursor stays on its
// character, and a selection keeps its text.

#include "Terminal/TerminalScreen.h"
#include "Terminal/TerminalView.h"

#include "TerminalTestInput.h"
#include "TerminalTestShell.h"

#include <QScrollBar>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace TerminalTestShell;
using namespace TerminalTestInput;

namespace {

// Every row the screen holds, scroll-back first, a wrapped one ending in "+", blank rows at the
// bottom left out.
QString layout(const TerminalScreen &screen)
{
    QStringList rows;
    const auto add = [&](const TerminalRow &row) { rows << TerminalScreen::rowText(row) + (row.wrapped ? QStringLiteral("+") : QString()); };
    for (int index = 0; index < screen.scrollbackSize(); ++index)
        add(screen.scrollbackRow(index));
    for (int index = 0; index < screen.rows(); ++index)
        add(screen.row(index));
    while (!rows.isEmpty() && rows.back().isEmpty())
        rows.removeLast();
    return rows.join(QLatin1Char('\n'));
}

char32_t characterAtCursor(const TerminalScreen &screen)
{
    const TerminalScreen::Cursor cursor = screen.cursor();
    return screen.row(cursor.row).cells[std::size_t(cursor.column)].character;
}

TEST(TerminalScreenReflowTest, ANewWidthWrapsTheLinesAgainAndKeepsTheirEnds)
{
    struct Case {
        const char *name;
        int rows;
        int columns;
        std::string output;
        std::vector<int> widths;
        // Written after the resizes: it lands where the cursor was left.
        std::string then;
        const char *expected;
        char32_t onCursor = 0; // the character the cursor stays on through every resize
        int rowsAfter = 0;     // the rows the screen is resized to, when not its own
    };
    const std::string shell = "first line\r\nthe quick brown fox jumps\r\n$ ";
    const Case cases[] = {
        {"narrow", 5, 12, shell, {8}, "X", "first li+\nne\nthe quic+\nk brown +\nfox jump+\ns\n$ X"},
        {"widen", 5, 12, shell, {30}, "X", "first line\nthe quick brown fox jumps\n$ X"},
        {"narrow, then widen back", 5, 12, shell, {7, 12}, "X", "first line\nthe quick br+\nown fox jump+\ns\n$ X"},
        {"widen, then narrow back", 5, 12, shell, {40, 12}, "X", "first line\nthe quick br+\nown fox jump+\ns\n$ X"},
        {"hard line ends stay", 5, 12, "ab\r\ncd\r\nef", {40, 3, 40}, "X", "ab\ncd\nefX"},
        {"lines in the scroll-back", 3, 10, "aaaaaaaaaaaaaaa\r\nbb\r\ncccccccccccc\r\ndd\r\n$ ", {20}, "X",
         "aaaaaaaaaaaaaaa\nbb\ncccccccccccc\ndd\n$ X"},
        {"scroll-back there and back", 3, 10, "aaaaaaaaaaaaaaa\r\nbb\r\ncccccccccccc\r\ndd\r\n$ ", {5, 10}, "X",
         "aaaaaaaaaa+\naaaaa\nbb\ncccccccccc+\ncc\ndd\n$ X"},
        {"a wide character at the new edge goes to the next row", 5, 12, "abcd\xe4\xb8\xad" "efgh", {5}, "X",
         "abcd+\n\xe4\xb8\xad" "efg+\nhX"},
        {"a wide character the edge pushed on joins back", 5, 5, "abcd\xe4\xb8\xad" "ef", {12}, "X", "abcd\xe4\xb8\xad" "efX"},
        {"a cursor waiting past a full row", 5, 8, "01234567", {4}, "X", "0123+\n4567+\nX"},
        {"a cursor waiting past a full row, widened again", 5, 8, "01234567", {4, 12}, "X", "01234567X"},
        {"a cursor waiting past a full row of a screen made lower", 5, 8, "\r\n\r\n\r\n\r\n01234567", {8}, "X",
         "\n\n\n\n01234567+\nX", 0, 2},
        {"a cursor inside a wrapped line", 5, 10, "0123456789ABCDEFGHIJ\x1b[2;3H", {7}, "x", "0123456+\n789ABxD+\nEFGHIJ", U'C'},
        {"a cursor inside a wrapped line, there and back", 5, 10, "0123456789ABCDEFGHIJ\x1b[2;3H", {7, 4, 25}, "x",
         "0123456789ABxDEFGHIJ", U'C'},
        {"the main screen beneath the alternate one", 5, 10, "0123456789ABCDE\r\n\x1b[?1049h", {5}, "\x1b[?1049l",
         "01234+\n56789+\nABCDE"},
    };
    for (const Case &test : cases) {
        TerminalScreen screen(test.rows, test.columns, 100);
        screen.write(test.output);
        for (const int width : test.widths) {
            screen.resize(test.rowsAfter > 0 ? test.rowsAfter : test.rows, width);
            if (test.onCursor != 0) {
                EXPECT_EQ(characterAtCursor(screen), test.onCursor) << test.name << " at " << width;
            }
        }
        screen.write(test.then);
        EXPECT_EQ(layout(screen), QString::fromUtf8(test.expected)) << test.name;
    }
}

// Each row's text, wrap and the look of each of its cells that shows something.
QString layoutWithLooks(const TerminalScreen &screen)
{
    QString text = layout(screen) + QLatin1Char('\n');
    const auto add = [&](const TerminalRow &row) {
        for (std::size_t column = 0; column < row.cells.size() && int(column) < row.extent; ++column) {
            const TerminalCell &cell = row.cells[column];
            if (!cell.showsNothing())
                text += QStringLiteral("%1/%2/%3/%4 ").arg(quint32(cell.character)).arg(cell.foreground.red).arg(cell.background.red).arg(cell.attributes);
        }
        text += QLatin1Char('\n');
    };
    for (int index = 0; index < screen.scrollbackSize(); ++index)
        add(screen.scrollbackRow(index));
    for (int index = 0; index < screen.rows(); ++index)
        add(screen.row(index));
    return text;
}

TEST(TerminalScreenReflowTest, AFullScrollbackLaidOutAgainIsWhatTheNewWidthWouldHaveShown)
{
    // Lines of every kind, long and short, plain, coloured, wide and combined: after any run of
    // widths they read as the same output written at the last width. (They end in no space,
    // which the output would carry over alone to a row of its own at the edge.)
    std::string output;
    for (int line = 0; line < 400; ++line) {
        output += std::to_string(line) + ":";
        const int words = (line * 7) % 41;
        for (int word = 0; word < words; ++word) {
            switch ((line + word) % 9) {
            case 0:
                output += " \x1b[3" + std::to_string(word % 8) + "mred\x1b[0m";
                break;
            case 1:
                output += line % 5 == 0 ? " \xe4\xb8\xad\xe6\x96\x87" : " plain";
                break;
            case 2:
                output += line % 7 == 0 ? " e\xcc\x81t\xc3\xa9" : " words";
                break;
            default:
                output += " text" + std::to_string(word);
            }
        }
        output += "\r\n";
    }
    output += "$ ";
    const int widths[] = {33, 57, 120, 8, 41, 80};
    TerminalScreen screen(10, 80, 20'000);
    screen.write(output);
    for (const int width : widths) {
        screen.resize(10, width);
        TerminalScreen written(10, width, 20'000);
        written.write(output);
        ASSERT_EQ(layoutWithLooks(screen).toStdString(), layoutWithLooks(written).toStdString()) << width;
        EXPECT_EQ(screen.cursor().row, written.cursor().row) << width;
        EXPECT_EQ(screen.cursor().column, written.cursor().column) << width;
    }
}

TEST(TerminalScreenReflowTest, TheScreenKeepsItsTopUntilTheCursorReachesTheBottom)
{
    TerminalScreen growing(5, 12, 100);
    growing.write("0123456789abcdefghij");
    growing.resize(5, 6);
    EXPECT_EQ(growing.scrollbackSize(), 0);
    EXPECT_EQ(growing.text(), QStringLiteral("012345\n6789ab\ncdefgh\nij\n"));
    EXPECT_EQ(growing.cursor().row, 3);

    // Output left the cursor on the bottom row: it stays there, the scroll-back filling the top.
    TerminalScreen full(3, 10, 100);
    full.write("one\r\ntwo\r\n0123456789ABCDEFGHIJKLMN");
    ASSERT_EQ(full.scrollbackSize(), 2);
    full.resize(3, 30);
    EXPECT_EQ(full.scrollbackSize(), 0);
    EXPECT_EQ(full.text(), QStringLiteral("one\ntwo\n0123456789ABCDEFGHIJKLMN"));
    EXPECT_EQ(full.cursor().row, 2);
}

// The text of the lines the screen holds, scroll-back first: rows joined along their wraps,
// trailing blanks left out.
QStringList lines(const TerminalScreen &screen)
{
    QStringList lines;
    QString line;
    bool open = false;
    const auto add = [&](const TerminalRow &row) {
        line += TerminalScreen::rowText(row);
        open = row.wrapped;
        if (!open) {
            while (line.endsWith(u' '))
                line.chop(1);
            lines << std::exchange(line, QString());
        }
    };
    for (int index = 0; index < screen.scrollbackSize(); ++index)
        add(screen.scrollbackRow(index));
    for (int index = 0; index < screen.rows(); ++index)
        add(screen.row(index));
    if (open)
        lines << line;
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines;
}

TEST(TerminalScreenReflowTest, AnyOutputKeepsItsLinesThroughAnyResizes)
{
    // Pieces of output in random order, sizes at random: tabs and erases leave blanks inside
    // lines, carriage returns and backspaces overwrite, wide characters meet the edge, lines
    // fill rows exactly. Ended with a line break, so that nothing lies below the cursor.
    const char *const pieces[] = {"abc", " ", "\r\n", "\xe4\xb8\xad", "e\xcc\x81", "\x1b[31m", "\x1b[0m", "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx",
                                  "\x1b[44m", "1234567", "\xf0\x9f\x98\x80", "\t", "\r", "\x1b[K", "\b", "\x1b[2K", "q"};
    std::mt19937 random(1);
    for (int round = 0; round < 3'000; ++round) {
        TerminalScreen screen(2 + int(random() % 12), 2 + int(random() % 40), 100'000);
        std::string output;
        for (int count = int(random() % 200); count > 0; --count)
            output += pieces[random() % std::size(pieces)];
        screen.write(output + "\r\n");
        const QStringList before = lines(screen);
        for (int step = 0; step < 4; ++step) {
            screen.resize(1 + int(random() % 14), 2 + int(random() % 50));
            ASSERT_EQ(lines(screen).join(u"|").toStdString(), before.join(u"|").toStdString()) << "round " << round << ", step " << step << " " << screen.rows() << "x" << screen.columns() << " " << QByteArray::fromStdString(output).toHex().toStdString();
        }
    }
}

TEST(TerminalScreenReflowTest, TheMainScreenUnderTheAlternateOneKeepsItsPlace)
{
    // The alternate screen is cut, as its program redraws it; the main one beneath is laid out
    // again with its first row where it was.
    TerminalScreen screen(3, 10, 100);
    screen.write("aaaaaaaaaaaaaaa\r\nbb\r\n\x1b[?1049h\x1b[Hfull-screen");
    screen.resize(3, 5);
    EXPECT_EQ(screen.text(), QStringLiteral("full-\nn\n"));
    screen.write("\x1b[?1049l");
    EXPECT_EQ(screen.text(), QStringLiteral("aaaaa\nbb\n"));
    EXPECT_EQ(layout(screen), QStringLiteral("aaaaa+\naaaaa+\naaaaa\nbb"));
}

TEST(TerminalScreenReflowTest, PlacesStayOnTheirCharacters)
{
    TerminalScreen screen(4, 10, 100);
    screen.write("one\r\n0123456789ABCDEFGHIJKLMNO\r\ntwo\r\nthree\r\nfour");
    // On 'B' and just past 'L' of the long line (rows 1-3 of its three); "four" is on row 3.
    const std::int64_t first = screen.scrolledOffLines() - screen.scrollbackSize();
    ASSERT_EQ(layout(screen), QStringLiteral("one\n0123456789+\nABCDEFGHIJ+\nKLMNO\ntwo\nthree\nfour"));
    std::vector<TerminalScreen::Place> places = {{first + 2, 1, false}, {first + 3, 2, true}, {first + 6, 4, true}};
    for (const int width : {6, 13, 25, 10}) {
        screen.resize(4, width, places);
        const auto characterAt = [&](const TerminalScreen::Place &place, int offset) {
            const std::int64_t index = place.line - (screen.scrolledOffLines() - screen.scrollbackSize());
            const TerminalRow &row = index < screen.scrollbackSize() ? screen.scrollbackRow(int(index)) : screen.row(int(index - screen.scrollbackSize()));
            return row.cells[std::size_t(place.column + offset)].character;
        };
        EXPECT_EQ(characterAt(places[0], 0), U'B') << width;
        EXPECT_EQ(characterAt(places[1], -1), U'L') << width;
        EXPECT_EQ(characterAt(places[2], -1), U'r') << width;
    }
}

TEST(TerminalScreenReflowTest, ASelectionKeepsItsTextAndCopiesAWrappedLineWhole)
{
    TerminalView view(options());
    view.show();
    const int columns = view.screen().columns();
    ASSERT_GE(columns, 40);
    std::string line;
    for (int word = 0; int(line.size()) < columns * 2; ++word)
        line += "word" + std::to_string(word) + " ";
    view.writeToScreen(QByteArray::fromStdString("before\r\n" + line + "\r\nafter\r\n$ "));
    // From the start of "before" to the middle of the line's second row.
    drag(view, cellPoint(view, 0, 0, true), cellPoint(view, 2, 10, true));
    const QString selected = view.selectedText();
    ASSERT_EQ(selected, QStringLiteral("before\n") + QString::fromStdString(line.substr(0, std::size_t(columns) + 10)));
    const int barWidth = view.scrollBar()->sizeHint().width();
    for (const int width : {columns / 2, columns / 3, columns * 2, columns}) {
        view.resize(int(width * view.cellSize().width()) + barWidth + 1, view.height());
        ASSERT_EQ(view.screen().columns(), width);
        EXPECT_EQ(view.selectedText(), selected) << width;
    }
}

TEST(TerminalScreenReflowTest, AViewScrolledBackStaysOnItsLine)
{
    TerminalView view(options());
    view.show();
    const int columns = view.screen().columns();
    std::string output;
    for (int line = 0; line < 200; ++line)
        output += "line " + std::to_string(line) + ": " + std::string(std::size_t(columns), 'x') + "\r\n";
    view.writeToScreen(QByteArray::fromStdString(output));
    const auto topText = [&] {
        const TerminalScreen &screen = view.screen();
        const int index = screen.scrollbackSize() - view.scrollOffset();
        return TerminalScreen::rowText(screen.scrollbackRow(index)).section(u':', 0, 0);
    };
    // Scrolled back to the first row of a line, each line taking two.
    view.setScrollOffset(150);
    if (!topText().startsWith(QStringLiteral("line ")))
        view.setScrollOffset(151);
    const QString before = topText();
    ASSERT_TRUE(before.startsWith(QStringLiteral("line "))) << before.toStdString();
    const int barWidth = view.scrollBar()->sizeHint().width();
    for (const int width : {columns / 2, columns * 2, columns}) {
        view.resize(int(width * view.cellSize().width()) + barWidth + 1, view.height());
        ASSERT_GT(view.scrollOffset(), 0) << width;
        EXPECT_EQ(topText(), before) << width;
    }
}

} // namespace
