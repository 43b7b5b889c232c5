#include "Editor/CodeTextView.h"

#include "Core/Settings/AppSettings.h"

#include "EditingCase.h"
#include "support/IsolatedTest.h"
#include "FreshSettingsTest.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QMouseEvent>
#include <QTest>

#include <gtest/gtest.h>

// Column selections made by the mouse, the keyboard and directly, and what typing, deleting
// and the clipboard do to every row of one. Keys and mouse events go through the view's own
// handling, as a person's do.

namespace {

using Corner = CodeTextView::ColumnCorner;
using Step = CodeTextView::ColumnStep;

QString shown(const TestSession &session)
{
    return MarkedText::format(session.storage.string(), session.view->selectedRanges());
}

// The marked selection of the text becomes the column's rows.
void asColumn(TestSession &session)
{
    session.view->setColumnRanges(session.view->selectedRanges());
}

ViewCommand pasting(const char *clipboard)
{
    return [clipboard](CodeTextView &view) {
        QGuiApplication::clipboard()->setText(QString::fromUtf8(clipboard));
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
    };
}

// The point (viewport coordinates) in the middle of the caret before `offset`, moved right by
// `columns` space widths.
QPointF pointAt(const CodeTextView &view, qsizetype offset, qreal columns = 0)
{
    const QRectF caret = view.caretRectForOffset(offset);
    return view.viewToViewport(QPointF(caret.left() + columns * view.characterWidth() + 1, caret.center().y()));
}

void sendMouse(CodeTextView &view, QEvent::Type type, QPointF at, Qt::KeyboardModifiers modifiers)
{
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, at, view.viewport()->mapToGlobal(at), button, buttons, modifiers);
    QCoreApplication::sendEvent(view.viewport(), &event);
}

void drag(CodeTextView &view, QPointF from, QPointF to, Qt::KeyboardModifiers modifiers)
{
    sendMouse(view, QEvent::MouseButtonPress, from, modifiers);
    sendMouse(view, QEvent::MouseMove, (from + to) / 2, modifiers);
    sendMouse(view, QEvent::MouseMove, to, modifiers);
    sendMouse(view, QEvent::MouseButtonRelease, to, modifiers);
}

TEST(CodeTextViewColumnsTest, ARectangleTakesTheSameColumnsOfEveryLineOnCharacterBoundaries)
{
    const struct {
        const char *text;
        Corner anchor;
        Corner head;
        const char *selected;
    } rows[] = {
        // A line shorter than the rectangle gives what it has, or an empty row at its end.
        {"abcdef\nabc\na\nabcdef", {0, 2}, {3, 5}, "ab‹cde›f\nab‹c›\na|\nab‹cde›f"},
        {"abcdef\nabc\na\nabcdef", {3, 5}, {0, 2}, "ab‹cde›f\nab‹c›\na|\nab‹cde›f"},
        // No width: a caret in every row.
        {"abc\nabc\nabc", {0, 1}, {2, 1}, "a|bc\na|bc\na|bc"},
        // A tab is one column, however wide it is drawn.
        {"\tx\n1234", {0, 1}, {1, 2}, "\t‹x›\n1‹2›34"},
        // A column inside an astral character or a cluster means the character's start.
        {"a😀b\nabcd", {0, 2}, {1, 3}, "a‹😀›b\nab‹c›d"},
        {"a😀b\nabcd", {0, 2}, {1, 2}, "a|😀b\nab|cd"},
        {"e\u0301x\nabc", {0, 1}, {1, 2}, "‹e\u0301›x\na‹b›c"},
        {"👍🏽!\nabcde", {0, 3}, {1, 4}, "‹👍🏽›!\nabc‹d›e"},
        // Columns past every line's end give carets at the ends.
        {"ab\nabc", {0, 1}, {1, 10}, "a‹b›\na‹bc›"},
        {"ab\n\nab", {0, 5}, {2, 7}, "ab|\n|\nab|"},
    };
    for (const auto &row : rows) {
        TestSession session(QString::fromUtf8(row.text));
        session.view->selectRectangle(row.anchor, row.head);
        EXPECT_EQ(shown(session), QString::fromUtf8(row.selected)) << row.text;
        EXPECT_EQ(session.view->columnRanges(), session.view->selectedRanges()) << row.text;
    }

    // Between two offsets: their lines and columns.
    TestSession session(QStringLiteral("abcdef\nabc\nabcdef"));
    session.view->selectColumn(2, 16);
    EXPECT_EQ(shown(session), QStringLiteral("ab‹cde›f\nab‹c›\nab‹cde›f"));
}

TEST(CodeTextViewColumnsTest, TypingDeletingAndPastingGoToEveryRowAsOneStep)
{
    expectEditingCases({{"a‹b›c\nd‹e›f\ng|", "ax|c\ndx|f\ngx|", "Column Typing"}}, typing("x"), asColumn);
    expectEditingCases({{"a|\nb|", "a😀|\nb😀|", "Column Typing"}}, committing("😀"), asColumn);
    expectEditingCases({{"a|\nb|", "ae\u0301|\nbe\u0301|", "Column Typing"}}, committing("e\u0301"), asColumn);
    // Backspace takes a code point, as it does at one caret (never half an astral
    // character); a row at its line's start is left alone.
    expectEditingCases({{"a😀|\nb😀|", "a|\nb|", "Column Delete"},
                        {"xe\u0301|\nye\u0301|", "xe|\nye|", "Column Delete"},
                        {"ab|\n|\ncd|", "a|\n\nc|", "Column Delete"}},
                       pressing(Qt::Key_Backspace), asColumn);
    // Delete takes the character after each caret; a row at its line's end keeps its break.
    expectEditingCases({{"|ab\n|😀c\n|", "|b\n|c\n|", "Column Delete"}}, pressing(Qt::Key_Delete), asColumn);
    // Tab puts each caret on its next tab stop.
    expectEditingCases({{"ab|\nabc|", "ab  |\nabc |", "Column Typing"}}, pressing(Qt::Key_Tab), asColumn);
    // A line per row when the counts agree (a final line break aside), one line into every
    // row, and any other text into each row whole, as several carets take it.
    expectEditingCases({{"a|\nb|", "a1|\nb2|", "Paste"}}, pasting("1\n2"), asColumn);
    expectEditingCases({{"a|\nb|", "a1|\nb2|", "Paste"}}, pasting("1\n2\n"), asColumn);
    expectEditingCases({{"a‹x›\nb‹y›", "az|\nbz|", "Paste"}}, pasting("z"), asColumn);
    expectEditingCases({{"a|\nb|", "a1\n2\n3|\nb1\n2\n3|", "Paste"}}, pasting("1\n2\n3"), asColumn);
    expectEditingCases({{"a‹b›c\nd‹e›f", "a|c\nd|f", "Cut"}}, pressing(Qt::Key_X, Qt::ControlModifier), asColumn);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("b\ne"));
}

TEST(CodeTextViewColumnsTest, TheCaretsAColumnEditLeavesStayAColumn)
{
    TestSession session(QStringLiteral("abc\nabc\nabc"));
    session.view->selectRectangle({0, 1}, {2, 2});
    QTest::keyClicks(session.view, QStringLiteral("xy"));
    QTest::keyClick(session.view, Qt::Key_Backspace);
    EXPECT_EQ(shown(session), QStringLiteral("ax|c\nax|c\nax|c"));
    EXPECT_TRUE(session.view->hasColumnSelection());
    // A copy keeps rows that hold nothing, so that it comes back row by row.
    session.view->selectRectangle({0, 1}, {2, 3});
    session.storage.setString(QStringLiteral("abcd\na\nabcd"));
    session.view->selectRectangle({0, 1}, {2, 3});
    QTest::keyClick(session.view, Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("bc\n\nbc"));
    session.view->selectRectangle({0, 0}, {2, 0});
    QTest::keyClick(session.view, Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(session.storage.string(), QStringLiteral("bcabcd\na\nbcabcd"));
}

// Whatever changes the selection, other than the column commands, ends the column selection:
// the next keystroke types only where the selection is now shown.
TEST(CodeTextViewColumnsTest, AnyOtherSelectionChangeEndsTheColumnSelection)
{
    const struct {
        const char *name;
        std::function<void(TestSession &)> change;
    } rows[] = {
        {"an arrow key", [](TestSession &s) { QTest::keyClick(s.view, Qt::Key_Left); }},
        {"a selecting arrow", [](TestSession &s) { QTest::keyClick(s.view, Qt::Key_Right, Qt::ShiftModifier); }},
        {"End", [](TestSession &s) { QTest::keyClick(s.view, Qt::Key_End); }},
        {"select all", [](TestSession &s) { QTest::keyClick(s.view, Qt::Key_A, Qt::ControlModifier); }},
        {"a find", [](TestSession &s) { s.view->setSelectedRange(TextRange{9, 2}); }},
        {"a click",
         [](TestSession &s) {
             QTest::mouseClick(s.view->viewport(), Qt::LeftButton, {}, pointAt(*s.view, 5).toPoint());
         }},
        {"undo", [](TestSession &s) { s.view->undo(); }},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TestSession session(QStringLiteral("abcd\nabcd\nabcd"));
        session.show();
        // Something to undo, then a column.
        QTest::keyClicks(session.view, QStringLiteral("z"));
        session.view->selectRectangle({0, 1}, {2, 2});
        row.change(session);
        EXPECT_FALSE(session.view->hasColumnSelection());
        const qsizetype shownRanges = session.view->selectedRanges().size();
        const qsizetype before = session.storage.string().count(u'x');
        QTest::keyClicks(session.view, QStringLiteral("x"));
        EXPECT_EQ(session.storage.string().count(u'x') - before, shownRanges) << shown(session).toStdString();
    }
}

TEST(CodeTextViewColumnsTest, RowsFollowEditsMadeInAnotherPane)
{
    TestSession session(QStringLiteral("abc\nabc\nabc"));
    CodeTextView other(&session.storage, &session.undoManager);
    session.view->selectRectangle({1, 1}, {2, 1});
    other.setSelectedRange(TextRange{0, 0});
    other.insertText(QStringLiteral("line\n"));
    EXPECT_EQ(session.view->columnRanges(), session.view->selectedRanges());
    QTest::keyClicks(session.view, QStringLiteral("x"));
    EXPECT_EQ(session.storage.string(), QStringLiteral("line\nabc\naxbc\naxbc"));
}

TEST(CodeTextViewColumnsTest, AltShiftArrowsGrowARectangleFromTheCaret)
{
    TestSession session(QStringLiteral("a😀cd\nabcd\nab"));
    session.view->setSelectedRange(TextRange{1, 0});
    for (const Qt::Key key : {Qt::Key_Down, Qt::Key_Down, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right})
        QTest::keyClick(session.view, key, Qt::AltModifier | Qt::ShiftModifier);
    // The head went down to the short last line and on past its end.
    EXPECT_EQ(shown(session), QStringLiteral("a‹😀c›d\na‹bcd›\na‹b›"));
    QTest::keyClick(session.view, Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(session.view, Qt::Key_Left, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(session), QStringLiteral("a‹😀›cd\na‹bc›d\nab"));
    // On the astral character's line a step is the whole character.
    TestSession astral(QStringLiteral("a😀c\nabc"));
    astral.view->setSelectedRange(TextRange{1, 0});
    QTest::keyClick(astral.view, Qt::Key_Right, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(astral.view, Qt::Key_Down, Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(astral), QStringLiteral("a‹😀›c\na‹bc›"));
}

TEST(CodeTextViewColumnsTest, AltDragCtrlAltDragAndTheModeSelectColumns)
{
    const struct {
        const char *name;
        Qt::KeyboardModifiers modifiers;
        bool mode;
        const char *selected;
    } rows[] = {
        {"Alt", Qt::AltModifier, false, "a‹bc›de\na‹b›\na‹bc›de"},
        {"Ctrl+Alt", Qt::ControlModifier | Qt::AltModifier, false, "a‹bc›de\na‹b›\na‹bc›de"},
        {"mode", Qt::NoModifier, true, "a‹bc›de\na‹b›\na‹bc›de"},
        {"plain", Qt::NoModifier, false, "a‹bcde\nab\nabc›de"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        TestSession session(QStringLiteral("abcde\nab\nabcde"));
        session.show();
        session.view->setColumnSelects(row.mode);
        drag(*session.view, pointAt(*session.view, 1), pointAt(*session.view, 12), row.modifiers);
        EXPECT_EQ(shown(session), QString::fromUtf8(row.selected));
        EXPECT_EQ(session.view->hasColumnSelection(), row.modifiers != Qt::NoModifier || row.mode);
    }

    // Dragged down past the end of a short last line, the rectangle keeps its width.
    TestSession session(QStringLiteral("abcde\nabcde\na"));
    session.show();
    drag(*session.view, pointAt(*session.view, 1), pointAt(*session.view, 13, 2), Qt::AltModifier);
    EXPECT_EQ(shown(session), QStringLiteral("a‹bc›de\na‹bc›de\na|"));
    // Alt+Shift+click moves the head of the rectangle there is.
    sendMouse(*session.view, QEvent::MouseButtonPress, pointAt(*session.view, 10), Qt::AltModifier | Qt::ShiftModifier);
    sendMouse(*session.view, QEvent::MouseButtonRelease, pointAt(*session.view, 10), Qt::AltModifier | Qt::ShiftModifier);
    EXPECT_EQ(shown(session), QStringLiteral("a‹bcd›e\na‹bcd›e\na"));
}

using CodeTextViewColumnModeTest = FreshSettingsTest;

TEST_F(CodeTextViewColumnModeTest, TheModeCommandSwitchesTheSetting)
{
    TestSession session(QStringLiteral("abc"));
    QTest::keyClick(session.view, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(AppSettings::shared().columnSelection());
    QTest::keyClick(session.view, Qt::Key_B, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(AppSettings::shared().columnSelection());
}

TEST(CodeTextViewColumnsTest, EditTargetsAreTheRowsOrOneCaretPerSelectedLine)
{
    const struct {
        const char *text;
        bool column;
        QList<TextRange> targets;
    } rows[] = {
        // From column 2 of the second line to the very start of the fifth: lines 2 to 4.
        {"l1\nab‹cdef\nab\nabcdefg\n›l5", false, {{5, 0}, {12, 0}, {15, 0}}},
        // The selection's column inside an astral character on a later line means its start.
        {"ab‹c\na😀\n›x", false, {{2, 0}, {5, 0}}},
        {"ab‹c›d", false, {}},
        {"a‹b›c\na|", true, {{1, 1}, {5, 0}}},
    };
    for (const auto &row : rows) {
        const MarkedText marked = MarkedText::parse(QString::fromUtf8(row.text));
        TestSession session(marked.text);
        session.view->setSelectedRanges(marked.selection);
        if (row.column)
            asColumn(session);
        EXPECT_EQ(session.view->columnEditTargets(), row.targets) << row.text;
    }
}

TEST(CodeTextViewColumnsTest, AReadOnlyViewEditsNoRow)
{
    TestSession session(QStringLiteral("ab\nab"));
    session.view->selectRectangle({0, 1}, {1, 1});
    session.view->setEditable(false);
    EXPECT_FALSE(session.view->editColumnSelection(session.view->columnRanges(), {QStringLiteral("x"), QStringLiteral("y")},
                                                   false, QStringLiteral("Column Editor")));
    QTest::keyClicks(session.view, QStringLiteral("x"));
    EXPECT_EQ(session.storage.string(), QStringLiteral("ab\nab"));
    EXPECT_FALSE(session.undoManager.canUndo());
}

} // namespace
