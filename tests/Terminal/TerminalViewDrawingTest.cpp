// What the terminal view draws in a cell: its background and its glyph in the colours the child
// set, reversed, bold, beyond Latin-1, wide and with combining marks; drawn the same again, and
// the same when only the changed cells are repainted as output comes.

#include "Terminal/TerminalView.h"

#include "TerminalTestShell.h"

#include <QBackingStore>
#include <QImage>

#include <gtest/gtest.h>

using namespace TerminalTestShell;

namespace {

// The cell's pixels: how many are nearer the foreground than the background, and whether the
// cell's top-left corner is the background.
struct CellPixels {
    int nearForeground = 0;
    QColor corner;
};

// Measures one span of cells in the view's top row, the only row it looks at. Each pixel is put
// with the nearer of the two colours by the sum of its red, green and blue differences, so the
// blended edge of a glyph counts too. Between red and blue, a pixel of (128, 0, 127) is 254 from
// red and 256 from blue and counts as foreground. A tie counts as background.
CellPixels cellPixels(const QImage &image, const TerminalView &view, int column, int span, const QColor &foreground, const QColor &background)
{
    const auto distance = [](const QColor &one, const QColor &other) {
        return std::abs(one.red() - other.red()) + std::abs(one.green() - other.green()) + std::abs(one.blue() - other.blue());
    };
    // The cell width may be a fraction, so both edges are rounded from the column itself and
    // neighbouring cells share an edge. With a width of 7.6, column 2 runs from 15 up to but not
    // including 23, where column 3 begins.
    const int left = int(std::round(column * view.cellSize().width()));
    const int right = int(std::round((column + span) * view.cellSize().width()));
    CellPixels pixels;
    pixels.corner = image.pixelColor(left + 1, 1);
    for (int y = 0; y < int(view.cellSize().height()); ++y)
        for (int x = left; x < right; ++x)
            if (const QColor pixel = image.pixelColor(x, y); distance(pixel, foreground) < distance(pixel, background))
                ++pixels.nearForeground;
    return pixels;
}

TEST(TerminalViewDrawingTest, CellsAreDrawnInTheirColoursWhateverTheirCharacters)
{
    // The cases ask for palette entries 196 and 21, which are exactly this red and this blue in
    // the 256-colour cube. The corner checks below compare for equality, so a near shade would
    // fail them.
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    struct Case {
        const char *what;
        const char *bytes;
        int column;
        int span;
        QColor foreground;
        QColor background;
    };
    // The reversed case swaps the expected colours, not the bytes that set them. In the case at
    // column 2, "ab" fills columns 0 and 1, and the x after the H has the two colours swapped, so
    // paint spilling over from a neighbour shows in the corners. In the last case the m ends the
    // colour sequence and the e is the letter that takes the accent.
    const Case cases[] = {
        {"a letter", "\x1b[38;5;196;48;5;21mH", 0, 1, red, blue},
        {"a letter reversed", "\x1b[7;38;5;196;48;5;21mH", 0, 1, blue, red},
        {"a bold letter", "\x1b[1;38;5;196;48;5;21mH", 0, 1, red, blue},
        {"a cell of one colour beside cells of another", "ab\x1b[38;5;196;48;5;21mH\x1b[38;5;21;48;5;196mx", 2, 1, red, blue},
        {"a Greek letter", "\x1b[38;5;196;48;5;21m\xce\xbb", 0, 1, red, blue},
        {"a lower half block", "\x1b[38;5;196;48;5;21m\xe2\x96\x84", 0, 1, red, blue},
        {"a wide character over two cells", "\x1b[38;5;196;48;5;21m\xe6\xbc\xa2", 0, 2, red, blue},
        {"a letter with a combining accent", "\x1b[38;5;196;48;5;21me\xcc\x81", 0, 1, red, blue},
    };
    // Each case gets a new view, because the sequences never reset their attributes and would
    // colour the next case's text.
    for (const Case &test : cases) {
        TerminalView view(options());
        view.writeToScreen("\x1b[?25l"); // no cursor over the cell
        view.writeToScreen(test.bytes);
        const QImage image = view.grab().toImage();
        const CellPixels pixels = cellPixels(image, view, test.column, test.span, test.foreground, test.background);
        EXPECT_EQ(pixels.corner, test.background) << test.what;
        EXPECT_GT(pixels.nearForeground, 3) << test.what << ": the glyph is drawn in the foreground";
        // The last pixel column inside the span. For the wide character this lies in the second
        // cell, so the background has to reach across both.
        const int right = int(std::round((test.column + test.span) * view.cellSize().width()));
        EXPECT_EQ(image.pixelColor(right - 1, 1), test.background) << test.what << ": the background covers the cells";
        // A second grab paints the view anew, and the images must match pixel for pixel, so
        // painting may not depend on what an earlier paint left behind.
        EXPECT_EQ(view.grab().toImage(), image) << test.what << ": drawn again, the same";
    }
}

TEST(TerminalViewDrawingTest, UnderlinedBlanksAreDrawnAndPlainBlanksAreNot)
{
    TerminalView view(options());
    // Columns 0 to 2 hold underlined blanks and, after the reset, columns 3 to 5 plain ones. The
    // checks take the middle of each run, columns 1 and 4, so that both neighbours are of the same
    // kind.
    view.writeToScreen("\x1b[?25l\x1b[4;38;5;196m   \x1b[0m   ");
    const QImage image = view.grab().toImage();
    // Taken near the top of an underlined blank, above where the line runs, so it gives the plain
    // background for both checks.
    const QColor background = image.pixelColor(1, 1);
    const auto drawnIn = [&](int column) {
        const int left = int(std::round(column * view.cellSize().width()));
        int drawn = 0;
        for (int y = 0; y < int(view.cellSize().height()); ++y)
            for (int x = left; x < int(std::round((column + 1) * view.cellSize().width())); ++x)
                drawn += image.pixelColor(x, y) != background;
        return drawn;
    };
    EXPECT_GT(drawnIn(1), 0) << "an underlined blank";
    EXPECT_EQ(drawnIn(4), 0) << "a plain blank";
}

TEST(TerminalViewDrawingTest, CellsRepaintedAsTheyChangeShowWhatAWholeRepaintShows)
{
    TerminalView view(options());
    // The backing store read below belongs to a window on screen, so the view has to be shown and
    // exposed before the first step.
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    // Typing, colours, wide and combining characters, erasing, inserting, the cursor moved,
    // hidden and shown, a glyph at the right edge and the screen scrolled.
    const char *const steps[] = {
        "$ ", "l", "s", "\r\n", "\x1b[38;5;196;48;5;21mred on blue\x1b[0m", "\b\b\bxy",
        "\xe6\xbc\xa2\xe5\xad\x97", "e\xcc\x81", "\x1b[3;10Hmoved", "\x1b[3;12H\x1b[K", "\x1b[1;2H\x1b[2@",
        "\x1b[4munderlined\x1b[0m", "\x1b[?25l", "\x1b[?25h", "\x1b[2;999Hxy", "\x1b[99;1H\nscrolled\n",
    };
    // The steps build on one another in a single view, so each starts from the screen the last one
    // left. Row 99 and column 999 lie beyond the screen, and the cursor stops at its edge: the x
    // of "xy" lands in the last column.
    for (const char *step : steps) {
        view.writeToScreen(step);
        // Once the damage is gone the view has taken up the changed cells, but the repaint may
        // still be queued. The posted events are drained as well, so that the backing store is up
        // to date when it is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !view.screen().hasDamage(); }, EventWaits::deadlineMs)) << step;
        ASSERT_TRUE(EventWaits::drainPostedEvents()) << step;
        // The backing store holds what the partial repaints have added up to. The cast gives null
        // where the platform does not paint into a QImage, and the test then stops here.
        const auto *stored = dynamic_cast<const QImage *>(view.backingStore()->paintDevice());
        ASSERT_NE(stored, nullptr);
        // Copied before the grab, which paints the whole view for comparison. Both images are
        // brought to one format because QImage counts images of different formats as unequal.
        const QImage shown = stored->copy(view.rect()).convertToFormat(QImage::Format_RGB32);
        EXPECT_EQ(shown, view.grab().toImage().convertToFormat(QImage::Format_RGB32)) << "after " << step;
    }
}

} // namespace
