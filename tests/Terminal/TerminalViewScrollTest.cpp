// Scrolling back in the terminal view: the wheel, Shift+Page Up/Down and the scroll bar, a view
// that stays on its lines while output arrives, and typing that brings it back to the bottom.

#include "Terminal/TerminalView.h"

#include "TerminalTestInput.h"
#include "TerminalTestShell.h"

#include <QKeyEvent>
#include <QScrollBar>

#include <gtest/gtest.h>

using namespace TerminalTestShell;
using namespace TerminalTestInput;

namespace {

// Fills views with numbered lines, scrolls them and checks the offset, the top row's text and the
// scroll bar against each other. The offset counts lines up from the bottom, so 0 follows the
// output and the size of the scroll-back is the farthest up. The scroll bar counts the other way:
// its value is its maximum less the offset. Because the lines are numbered, the text in the top
// row tells which part of the output is in view.
void printLines(TerminalView &view, int from, int count)
{
    QByteArray output;
    for (int line = from; line < from + count; ++line)
        output += "line " + QByteArray::number(line) + "\r\n";
    view.writeToScreen(output);
}

// The text of the view's top row, wherever it is scrolled to.
QString topRowText(const TerminalView &view)
{
    const TerminalScreen &screen = view.screen();
    const int line = screen.scrollbackSize() - view.scrollOffset();
    if (line < screen.scrollbackSize()) {
        const TerminalRow &row = screen.scrollbackRow(line);
        return TerminalScreen::rowText(row);
    }
    return TerminalScreen::rowText(screen.row(line - screen.scrollbackSize()));
}

// The event is handled before sendEvent returns, so the offset can be checked at once. Keys that
// type nothing leave the text empty.
void pressKey(TerminalView &view, int key, Qt::KeyboardModifiers modifiers, const QString &text = {})
{
    QKeyEvent press(QEvent::KeyPress, key, modifiers, text);
    QApplication::sendEvent(&view, &press);
}

TEST(TerminalViewScrollTest, TheWheelScrollsThreeLinesANotchAndShiftPagesAPage)
{
    TerminalView view(options());
    printLines(view, 0, 200);
    const QPointF middle = cellPoint(view, 2, 2);
    sendWheel(view, middle, 120);
    EXPECT_EQ(view.scrollOffset(), 3);
    // A touchpad's small steps add up to the same.
    for (int step = 0; step < 4; ++step)
        sendWheel(view, middle, 30);
    // Four steps of 30 make one notch of 120 and so three more lines. The view has to keep the
    // remainder between events for this to come out even.
    EXPECT_EQ(view.scrollOffset(), 6);
    sendWheel(view, middle, -240);
    EXPECT_EQ(view.scrollOffset(), 0);
    sendWheel(view, middle, -120);
    EXPECT_EQ(view.scrollOffset(), 0) << "not below the bottom";

    // A page is one row less than the screen, so one line stays in view from page to page.
    const int page = view.screen().rows() - 1;
    pressKey(view, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(view.scrollOffset(), page);
    pressKey(view, Qt::Key_PageUp, Qt::ShiftModifier);
    EXPECT_EQ(view.scrollOffset(), 2 * page);
    pressKey(view, Qt::Key_PageDown, Qt::ShiftModifier);
    EXPECT_EQ(view.scrollOffset(), page);
    for (int i = 0; i < 100; ++i)
        pressKey(view, Qt::Key_PageUp, Qt::ShiftModifier);
    // A hundred pages are far more than 200 lines fill, so the offset has to stop at the oldest
    // line.
    EXPECT_EQ(view.scrollOffset(), view.screen().scrollbackSize()) << "not above the oldest line";
    EXPECT_EQ(topRowText(view), QStringLiteral("line 0"));
}

TEST(TerminalViewScrollTest, TheScrollBarShowsAndMovesWhereTheViewIs)
{
    TerminalView view(options());
    view.show();
    printLines(view, 0, 100);
    view.redraw();
    QScrollBar *bar = view.scrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->maximum(), view.screen().scrollbackSize());
    EXPECT_EQ(bar->value(), bar->maximum()) << "at the bottom";
    EXPECT_LE(bar->geometry().left() + 1, view.width() - bar->width() + 1);
    // The cells end at the number of columns times the cell width, and the bar may not begin
    // before that.
    EXPECT_GE(bar->geometry().left(), int(view.screen().columns() * view.cellSize().width()))
        << "beside the cells, not over them";

    bar->setValue(bar->maximum() - 10);
    EXPECT_EQ(view.scrollOffset(), 10);
    sendWheel(view, cellPoint(view, 0, 0), 120);
    // The bar was moved to an offset of 10 and one notch adds 3, so it now stands 13 short of its
    // maximum.
    EXPECT_EQ(bar->value(), bar->maximum() - 13);
    bar->setValue(0);
    EXPECT_EQ(topRowText(view), QStringLiteral("line 0"));
}

TEST(TerminalViewScrollTest, TheViewStaysOnItsLinesWhileOutputArrivesAndTypingGoesBack)
{
    TerminalView view(options());
    printLines(view, 0, 100);
    // Four notches of three lines, hence the offset of 12 below.
    sendWheel(view, cellPoint(view, 0, 0), 120 * 4);
    const QString top = topRowText(view);
    const int offset = view.scrollOffset();
    ASSERT_EQ(offset, 12);
    printLines(view, 100, 50);
    // Each of the 50 new lines pushes one into the scroll-back, so the offset has to grow from 12
    // to 62 for the same text to stay on top.
    EXPECT_EQ(view.scrollOffset(), offset + 50);
    EXPECT_EQ(topRowText(view), top);
    view.redraw();
    EXPECT_EQ(view.scrollBar()->value(), view.scrollBar()->maximum() - view.scrollOffset());

    // At the bottom the view follows the output.
    view.setScrollOffset(0);
    printLines(view, 150, 10);
    EXPECT_EQ(view.scrollOffset(), 0);

    view.setScrollOffset(20);
    pressKey(view, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_EQ(view.scrollOffset(), 0) << "typing goes back to the bottom";
}

TEST(TerminalViewScrollTest, AViewScrolledPastWhatTheScrollBackKeepsShowsItsOldestLine)
{
    TerminalEmulatorOptions small = options();
    small.scrollbackLines = 50;
    TerminalView view(small);
    printLines(view, 0, 100);
    ASSERT_EQ(view.screen().scrollbackSize(), 50);
    view.setScrollOffset(50);
    EXPECT_EQ(view.scrollOffset(), 50);
    printLines(view, 100, 30);
    // The scroll-back is already full, so 30 new lines drop the 30 oldest. The offset is at its
    // limit of 50 and cannot grow, and the text in view moves on instead.
    EXPECT_EQ(view.scrollOffset(), 50) << "the lines it showed are gone; it shows the oldest kept";
    EXPECT_EQ(topRowText(view), TerminalScreen::rowText(view.screen().scrollbackRow(0)));
}

TEST(TerminalViewScrollTest, TheAlternateScreenHasNoScrollBack)
{
    TerminalView view(options());
    printLines(view, 0, 100);
    view.setScrollOffset(10);
    // Mode 1049 switches to the alternate screen, and an offset left over from the main screen
    // would point at lines this one does not have.
    view.writeToScreen("\x1b[?1049h");
    EXPECT_EQ(view.scrollOffset(), 0);
    view.redraw();
    EXPECT_EQ(view.scrollBar()->maximum(), 0);
    sendWheel(view, cellPoint(view, 0, 0), 120);
    EXPECT_EQ(view.scrollOffset(), 0);
    // Back on the main screen its scroll-back must be there again, and the bar takes its range
    // from it.
    view.writeToScreen("\x1b[?1049l");
    view.redraw();
    EXPECT_EQ(view.scrollBar()->maximum(), view.screen().scrollbackSize());
}

} // namespace
