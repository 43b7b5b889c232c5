// Selecting in the terminal view with the mouse: characters, words, lines, extending; a
// selection that output does not move and a switch of screens clears; copying and pasting.

#include "Terminal/TerminalView.h"

#include "TerminalTestInput.h"
#include "TerminalTestShell.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QKeyEvent>

#include <gtest/gtest.h>

using namespace TerminalTestShell;
using namespace TerminalTestInput;

namespace {

// Delivers only the key press, with no text and no release. sendEvent handles it before it
// returns, so a caller can read the clipboard on the very next line.
void pressCopyOrPaste(TerminalView &view, int key)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::sendEvent(&view, &press);
}

TEST(TerminalViewSelectionTest, DraggingClickingAndShiftClickingSelectWhatAPersonExpects)
{
    struct Case {
        const char *what;
        std::function<void(TerminalView &)> act;
        const char *selected;
    };
    // Points made with a last argument of true are boundaries between cells, so a drag from 0 to 5
    // takes columns 0 to 4, "hello", and one from 11 back to 6 takes columns 6 to 10, "world".
    // Without it a point lies in a cell: column 8 of row 1 is the "s" of "some", inside the path
    // that begins at column 3. Dragging past the text adds no trailing blanks, and a triple-click
    // adds no newline.
    const Case cases[] = {
        {"a drag by characters", [](TerminalView &view) { drag(view, cellPoint(view, 0, 0, true), cellPoint(view, 0, 5, true)); }, "hello"},
        {"a drag backwards", [](TerminalView &view) { drag(view, cellPoint(view, 0, 11, true), cellPoint(view, 0, 6, true)); }, "world"},
        {"a drag over two lines", [](TerminalView &view) { drag(view, cellPoint(view, 0, 6, true), cellPoint(view, 1, 3, true)); },
         "world\ncd"},
        {"a drag past the line's end", [](TerminalView &view) { drag(view, cellPoint(view, 0, 6, true), cellPoint(view, 0, 40, true)); },
         "world"},
        {"a double-click on a path", [](TerminalView &view) { doubleClick(view, cellPoint(view, 1, 8)); }, "/tmp/some-file_1.txt"},
        {"a double-click on a word", [](TerminalView &view) { doubleClick(view, cellPoint(view, 0, 2)); }, "hello"},
        {"a triple-click", [](TerminalView &view) { tripleClick(view, cellPoint(view, 1, 1)); }, "cd /tmp/some-file_1.txt (x)"},
        {"a Shift+click extending a drag",
         [](TerminalView &view) {
             // The drag leaves its starting boundary, column 0 of row 0, as the fixed end. The
             // Shift+click moves only the other end, to boundary 2 of row 1, so the rest of row 0
             // and "cd" join "hello".
             drag(view, cellPoint(view, 0, 0, true), cellPoint(view, 0, 5, true));
             sendMouse(view, QEvent::MouseButtonPress, cellPoint(view, 1, 2, true), Qt::LeftButton, Qt::ShiftModifier);
             sendMouse(view, QEvent::MouseButtonRelease, cellPoint(view, 1, 2, true), Qt::LeftButton, Qt::ShiftModifier);
         },
         "hello world\ncd"},
        {"a click alone", [](TerminalView &view) { drag(view, cellPoint(view, 0, 3, true), cellPoint(view, 0, 3, true)); }, ""},
    };
    for (const Case &test : cases) {
        TerminalView view(options());
        view.writeToScreen("hello world\r\ncd /tmp/some-file_1.txt (x)\r\n");
        test.act(view);
        EXPECT_EQ(view.selectedText(), QString::fromUtf8(test.selected)) << test.what;
        // Emptied first, so that text left by the case before cannot pass for this one's copy. The
        // click alone relies on it too: its selection is empty and the clipboard must still be
        // empty afterwards.
        QGuiApplication::clipboard()->clear();
        pressCopyOrPaste(view, Qt::Key_C);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(test.selected)) << test.what << ": Ctrl+Shift+C copies it";
    }
}

TEST(TerminalViewSelectionTest, ASelectionAcrossWideCharactersCopiesEachOnce)
{
    struct Case {
        int from; // boundaries between cells; "ab" then two characters two cells wide, then "cd"
        int to;
        const char *copied;
    };
    // The columns are a 0, b 1, the first wide character 2-3, the second 4-5, c 6 and d 7. A
    // boundary inside a wide character takes in the whole character: 3 to 5 widens to 2 to 6, and
    // 1 to 3 becomes 1 to 4. The literals are split before "cd" because c and d are hexadecimal
    // digits, which the \x87 escape would otherwise swallow.
    const Case cases[] = {
        {0, 8, "ab\xe4\xb8\xad\xe6\x96\x87" "cd"},
        {3, 5, "\xe4\xb8\xad\xe6\x96\x87"}, // from the middle of one to the middle of the other
        {2, 4, "\xe4\xb8\xad"},
        {1, 3, "b\xe4\xb8\xad"},
        {5, 7, "\xe6\x96\x87" "c"},
    };
    for (const Case &test : cases) {
        TerminalView view(options());
        view.writeToScreen("ab\xe4\xb8\xad\xe6\x96\x87" "cd\r\n");
        drag(view, cellPoint(view, 0, test.from, true), cellPoint(view, 0, test.to, true));
        pressCopyOrPaste(view, Qt::Key_C);
        EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromUtf8(test.copied)) << test.from << "-" << test.to;
    }
    TerminalView view(options());
    view.writeToScreen("x \xe4\xb8\xad\xe6\x96\x87 y\r\n");
    // Here the wide characters stand in columns 2-3 and 4-5, so column 5 is the second half of the
    // second one. The word must still be found from there and run back to column 2.
    doubleClick(view, cellPoint(view, 0, 5));
    EXPECT_EQ(view.selectedText(), QString::fromUtf8("\xe4\xb8\xad\xe6\x96\x87")) << "a double-click on a wide character's second half";
}

TEST(TerminalViewSelectionTest, OutputDoesNotMoveASelectionAndAScreenSwitchClearsIt)
{
    TerminalView view(options());
    view.writeToScreen("first line\r\nsecond line\r\n");
    drag(view, cellPoint(view, 1, 0, true), cellPoint(view, 1, 6, true));
    ASSERT_EQ(view.selectedText(), QStringLiteral("second"));
    // The point is kept as well as the text, because the output below scrolls the lines: an equal
    // begin() shows that selection points do not count from the top of the visible rows.
    const TerminalSelection::Point begin = view.selection().begin();
    for (int line = 0; line < 100; ++line)
        view.writeToScreen("more output\r\n");
    EXPECT_EQ(view.selection().begin(), begin);
    EXPECT_EQ(view.selectedText(), QStringLiteral("second")) << "it stays on its text, now in the scroll-back";

    // A drag on the scrolled-back view selects the lines shown there.
    view.setScrollOffset(view.screen().scrollbackSize());
    // With the offset at the full size of the scroll-back, the oldest line is on the view's row 0.
    // The same view coordinates that would otherwise hit "more output" now mean "first line" and
    // the first six columns of "second line".
    drag(view, cellPoint(view, 0, 0, true), cellPoint(view, 1, 6, true));
    EXPECT_EQ(view.selectedText(), QStringLiteral("first line\nsecond"));

    view.writeToScreen("\x1b[?1049h");
    EXPECT_TRUE(view.selection().isEmpty()) << "the alternate screen does not hold what was selected";
    // The cursor is sent home first, since switching to the alternate screen need not move it; the
    // drag below counts on "full" starting at row 0, column 0.
    view.writeToScreen("\x1b[Hfull screen");
    drag(view, cellPoint(view, 0, 0, true), cellPoint(view, 0, 4, true));
    EXPECT_EQ(view.selectedText(), QStringLiteral("full"));
    // Leaving the alternate screen must clear as entering it did, or "full" would stay selected
    // over unrelated text of the main screen.
    view.writeToScreen("\x1b[?1049l");
    EXPECT_TRUE(view.selection().isEmpty());
}

TEST(TerminalViewSelectionTest, TheSelectionIsDrawnInTheSelectionColour)
{
    TerminalView view(options());
    TerminalEmulatorColors colors;
    colors.selection = QColor(0x12, 0xab, 0x34);
    view.setColors(colors);
    view.show();
    view.writeToScreen("one two\r\nthree\r\n");
    // Each call grabs the view anew, so it sees the selection as it is at that moment. The sample
    // is moved down by almost half a cell, and the two cells expected to match the colour exactly
    // hold no glyph that could cover it. Widget coordinates serve as image pixels, which presumes
    // a device pixel ratio of 1.
    const auto colourAt = [&view](int row, int column) {
        return view.grab().toImage().pixelColor(cellPoint(view, row, column).toPoint() + QPoint(0, int(view.cellSize().height() / 2) - 1));
    };
    EXPECT_NE(colourAt(0, 3), colors.selection);
    // Selects row 0 from column 2 onwards and columns 0 and 1 of row 1. Columns 3 and 30 of row 0
    // are therefore inside, column 1 of row 0 and column 3 of row 1 outside.
    drag(view, cellPoint(view, 0, 2, true), cellPoint(view, 1, 2, true));
    EXPECT_EQ(colourAt(0, 3), colors.selection) << "the blank between the words";
    EXPECT_EQ(colourAt(0, 30), colors.selection) << "past the line's end, the selection goes on to the next";
    EXPECT_NE(colourAt(1, 3), colors.selection) << "after the selection's end";
    EXPECT_NE(colourAt(0, 1), colors.selection) << "before its start";
    view.clearSelection();
    EXPECT_NE(colourAt(0, 3), colors.selection);
}

TEST(TerminalViewSelectionTest, MiddleClickAndCtrlShiftVPasteAsTypedLinesWithinTheMarks)
{
    struct Case {
        const char *what;
        bool middleClick;
        const char *setup;
        const char *clipboard;
        const char *odBytes;
    };
    // Line ends are pasted as the Return key sends them: "\n" and "\r\n" each become a single
    // "\r". In the last case the child itself turns bracketed paste on, and the end mark inside
    // the clipboard text is dropped whole, so that the pasted text cannot close the bracket early:
    // only x, y and "\r" arrive between the two marks.
    const Case cases[] = {
        {"Ctrl+Shift+V", false, "", "ls\n", "l s \\r"},
        {"the middle button", true, "", "a\r\nb", "a \\r b"},
        {"marks within bracketed paste", false, "printf '\\033[?2004h'", "x\x1b[201~y\n",
         "033 [ 2 0 0 ~ x y \\r 033 [ 2 0 1 ~"},
    };
    for (const Case &test : cases) {
        TerminalView view(options());
        QGuiApplication::clipboard()->setText(QString::fromUtf8(test.clipboard));
        const QString odText = QString::fromLatin1(test.odBytes);
        // The expected text has one token for each byte, so its token count is the number of bytes
        // to read: "l s \r" gives 3, the bracketed case 6 + 3 + 6 = 15. A blank in a pasted text
        // would upset this count.
        const QString received = bytesTheChildReads(view, QString::fromLatin1(test.setup), int(odText.split(QLatin1Char(' ')).size()), [&] {
            if (test.middleClick) {
                sendMouse(view, QEvent::MouseButtonPress, cellPoint(view, 2, 2), Qt::MiddleButton);
                sendMouse(view, QEvent::MouseButtonRelease, cellPoint(view, 2, 2), Qt::MiddleButton);
            } else {
                pressCopyOrPaste(view, Qt::Key_V);
            }
        });
        EXPECT_EQ(received, odText) << test.what;
        view.terminate();
    }
}

TEST(TerminalViewSelectionTest, DoubleClickWordsStopAtBlanksAndBrackets)
{
    // Punctuation common in paths and addresses belongs to a word, as do letters beyond ASCII. The
    // code point is streamed as an int because C++20 deletes the char32_t output operator for
    // narrow streams.
    for (const char32_t character : {U'a', U'Z', U'7', U'_', U'-', U'.', U'/', U'~', U':', U'@', U'\u00e9', U'\u4e2d'})
        EXPECT_TRUE(TerminalSelection::isWordCharacter(character)) << int(character);
    for (const char32_t character : {U' ', U'(', U')', U'"', U'\'', U'<', U'>', U'|', U';', U',', TerminalCell::blank})
        EXPECT_FALSE(TerminalSelection::isWordCharacter(character)) << int(character);
}

} // namespace
