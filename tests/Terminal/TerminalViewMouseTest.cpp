// The mouse in the terminal view when the child asked for it: presses, drags and the wheel
// reach the child as reports (in the SGR form it asked for, past column 223 too), and Shift
// keeps the mouse the user's, for selecting.

#include "Terminal/TerminalView.h"

#include "TerminalTestInput.h"
#include "TerminalTestShell.h"

#include <QScrollBar>

#include <gtest/gtest.h>

using namespace TerminalTestShell;
using namespace TerminalTestInput;

namespace {

// Modes 1000 (presses) or 1002 (presses and drags), and 1006 (SGR reports).
const char *const sgrPressMode = "printf '\\033[?1000h\\033[?1006h'";
// The doubled backslash leaves \033 for the shell's printf to turn into the escape byte.
const char *const sgrDragMode = "printf '\\033[?1002h\\033[?1006h'";

// Each case runs a child that turns on the mouse modes and shows the bytes it reads, one by one.
// The full stop sent after the action marks the end: where nothing may be reported, it has to be
// the very first byte to arrive.
TEST(TerminalViewMouseTest, PressesDragsAndTheWheelReachAChildThatAskedInSgrForm)
{
    struct Case {
        const char *what;
        const char *modes;
        std::function<void(TerminalView &)> act;
        const char *odBytes; // what the child reads, the '.' sent after the action included
    };
    // cellPoint takes row and column from 0, while reports give column and row from 1, so row 2
    // and column 300 become "301;3". The first number is the button: 0 for left, 2 for right, plus
    // 32 for a drag (34) and 16 for Ctrl, with 64 and 65 for the wheel up and down. A final M is a
    // press or a movement, a small m a release.
    const Case cases[] = {
        {"a press at column 301", sgrPressMode,
         [](TerminalView &view) { sendMouse(view, QEvent::MouseButtonPress, cellPoint(view, 2, 300), Qt::LeftButton); },
         "033 [ < 0 ; 3 0 1 ; 3 M ."},
        {"a press and release", sgrPressMode,
         [](TerminalView &view) {
             sendMouse(view, QEvent::MouseButtonPress, cellPoint(view, 0, 4), Qt::LeftButton);
             sendMouse(view, QEvent::MouseButtonRelease, cellPoint(view, 0, 4), Qt::LeftButton);
         },
         "033 [ < 0 ; 5 ; 1 M 033 [ < 0 ; 5 ; 1 m ."},
        {"a drag of the right button", sgrDragMode,
         [](TerminalView &view) {
             sendMouse(view, QEvent::MouseButtonPress, cellPoint(view, 1, 1), Qt::RightButton);
             sendMouse(view, QEvent::MouseMove, cellPoint(view, 1, 250), Qt::RightButton);
         },
         "033 [ < 2 ; 2 ; 2 M 033 [ < 3 4 ; 2 5 1 ; 2 M ."},
        {"a Ctrl+press", sgrPressMode,
         [](TerminalView &view) { sendMouse(view, QEvent::MouseButtonPress, cellPoint(view, 0, 0), Qt::LeftButton, Qt::ControlModifier); },
         "033 [ < 1 6 ; 1 ; 1 M ."},
        {"the wheel up and down", sgrPressMode,
         [](TerminalView &view) {
             sendWheel(view, cellPoint(view, 3, 230), 120);
             sendWheel(view, cellPoint(view, 3, 230), -120);
         },
         "033 [ < 6 4 ; 2 3 1 ; 4 M 033 [ < 6 5 ; 2 3 1 ; 4 M ."},
        {"a Shift+drag, which selects instead", sgrPressMode,
         [](TerminalView &view) { drag(view, cellPoint(view, 0, 0, true), cellPoint(view, 0, 3, true), Qt::ShiftModifier); }, "."},
        {"the Shift+wheel, which scrolls instead", sgrPressMode,
         [](TerminalView &view) { sendWheel(view, cellPoint(view, 0, 0), 120, Qt::ShiftModifier); }, "."},
    };
    for (const Case &test : cases) {
        TerminalView view(options());
        view.show();
        // Room for 320 columns beside the scroll bar, with two pixels to spare. The cases reach
        // column 301, which has to exist for the click to land in it.
        view.resize(int(320 * view.cellSize().width()) + view.scrollBar()->sizeHint().width() + 2, view.height());
        ASSERT_GE(view.screen().columns(), 320);
        const QString odText = QString::fromLatin1(test.odBytes);
        // The expected text has one word for each byte, so its word count is the number of bytes
        // to read. "033 [ < 0 ; 3 0 1 ; 3 M ." makes 12. Digits are single bytes and stand apart.
        const QString received = bytesTheChildReads(view, QString::fromLatin1(test.modes), int(odText.split(QLatin1Char(' ')).size()), [&] {
            test.act(view);
            view.sendText(QStringLiteral("."));
        });
        EXPECT_EQ(received, odText) << test.what;
        view.terminate();
    }
}

TEST(TerminalViewMouseTest, WithShiftHeldTheMouseSelectsWhileTheChildHasIt)
{
    TerminalView view(options());
    view.writeToScreen("\x1b[?1000hselect me\r\n");
    ASSERT_NE(view.screen().mouseMode(), 0);
    // The same drag is made twice, first without Shift and then with it, so only the modifier can
    // account for the different result.
    drag(view, cellPoint(view, 0, 0, true), cellPoint(view, 0, 6, true));
    EXPECT_TRUE(view.selection().isEmpty()) << "the drag went to the child";
    drag(view, cellPoint(view, 0, 0, true), cellPoint(view, 0, 6, true), Qt::ShiftModifier);
    // The drag ends at column 6, which is not taken: columns 0 to 5 hold "select".
    EXPECT_EQ(view.selectedText(), QStringLiteral("select"));
    view.writeToScreen("\x1b[?1000l");
    EXPECT_EQ(view.screen().mouseMode(), 0);
    // With the mode off, a plain drag selects again and replaces the earlier selection. Columns 7
    // and 8 hold "me".
    drag(view, cellPoint(view, 0, 7, true), cellPoint(view, 0, 9, true));
    EXPECT_EQ(view.selectedText(), QStringLiteral("me"));
}

} // namespace
