/*
 * Checks how a CodeTextView behaves apart from its line commands: its defaults, line positions,
 * colours, undo steps, context menu, focus, and the keys for completion and zoom. Tests that need
 * the whole editor take a TestSession, which joins text storage, buffer, undo manager and view;
 * those that need a view without a session build one straight on a TextStorage. The zoom tests
 * change the shared settings instead of the view, so they run in a settings fixture.
 */
#include "Editor/CodeTextView.h"

#include "Core/Settings/AppSettings.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

#include "CodeTextViewTestSession.h"
#include "FreshSettingsTest.h"

#include <QAction>
#include <QFocusEvent>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(CodeTextViewTest, StartsWithTheDefaultOptions)
{
    TestSession session;
    const CodeTextView &view = *session.view;
    EXPECT_EQ(view.theme(), Theme::defaultLight());
    // The colour matches the theme although applyTheme has not been called.
    EXPECT_EQ(view.backgroundColor(), Theme::defaultLight().background);
    EXPECT_FALSE(view.showsInvisibles());
    EXPECT_TRUE(view.showsIndentGuides());
    EXPECT_FALSE(view.showsWrapIndicators());
    EXPECT_FALSE(view.allowsVirtualSpace());
    EXPECT_TRUE(view.highlightsCurrentLine());
    EXPECT_EQ(view.indentWidth(), 4);
    EXPECT_TRUE(view.usesSpacesForTabs());
    EXPECT_TRUE(view.autoIndents());
    EXPECT_TRUE(view.autoClosesBrackets());
    EXPECT_FALSE(view.columnSelects());
    EXPECT_FALSE(view.completesWhileTyping());
    EXPECT_TRUE(view.columnRanges().isEmpty());
    EXPECT_EQ(view.virtualColumns(), 0);
    EXPECT_FALSE(view.isPlacingVirtualCaret());
    EXPECT_EQ(view.focusPolicy(), Qt::StrongFocus);
}

// A tab width of 0 or less can only come from a hand-edited preference; it must not reach
// the modulo of the indentation guides.
TEST(CodeTextViewTest, IndentWidthBelowOneIsTakenAsOne)
{
    TestSession session(QStringLiteral("\t\tx\n  \t y\n"));
    session.show();
    for (const int width : {0, -3}) {
        session.view->setIndentWidth(width);
        EXPECT_EQ(session.view->indentWidth(), 1);
        // Reading the width back is not enough, since the guides use it while drawing. Rendering
        // the lines, one indented by tabs and one by spaces mixed with a tab, makes that code run.
        session.view->setShowsInvisibles(true);
        EXPECT_FALSE(TestSession::render(session.view->viewport()).isNull());
    }
    // A large width passes through unchanged; the correction is for values below one.
    session.view->setIndentWidth(16);
    EXPECT_EQ(session.view->indentWidth(), 16);
}

TEST(CodeTextViewTest, GoToLineClampsToTheTextAndCentresTheCaret)
{
    TestSession session(TestSession::numberedLines(200));
    session.show();
    struct Row {
        qint64 asked;
        qint64 reached;
    };
    // Lines are asked for from 1, while lineStart counts from 0, hence the subtraction below.
    // Requests under 1 end at the first line and those past the end at the last: 5000 becomes 200,
    // whose start is lineStart(199).
    for (const Row row : {Row{100, 100}, Row{0, 1}, Row{-5, 1}, Row{200, 200}, Row{5000, 200}}) {
        session.view->goToLine(row.asked);
        EXPECT_EQ(session.view->selectedRange(), (TextRange{session.storage.lineStart(row.reached - 1), 0}))
            << row.asked;
    }
    // A line in the middle of the text, because near either end the view cannot scroll far enough
    // to centre it. The caret may be off by up to its own height.
    session.view->goToLine(100);
    const QRectF caret = session.view->caretRectForOffset(session.view->selectedRange().location);
    const QRectF visible = session.view->visibleRect();
    EXPECT_NEAR(caret.center().y(), visible.center().y(), caret.height());
}

TEST(CodeTextViewTest, GoToLineInAnEmptyTextPutsTheCaretAtTheStart)
{
    TestSession session;
    session.view->goToLine(3);
    EXPECT_EQ(session.view->selectedRange(), (TextRange{0, 0}));
}

TEST(CodeTextViewTest, GoToLineWithoutASessionDoesNothing)
{
    TextStorage storage(TestSession::numberedLines(20));
    CodeTextView view(&storage);
    // A selection that is neither empty nor at the start, so that a moved caret and a collapsed
    // selection would both be noticed.
    view.setSelectedRange(TextRange{3, 2});
    view.goToLine(10);
    EXPECT_EQ(view.selectedRange(), (TextRange{3, 2}));
}

TEST(CodeTextViewTest, LineBoundsLeaveOutEveryLineTerminator)
{
    struct Row {
        QString text;
        qsizetype offset;
        CodeTextView::LineBounds expected;
    };
    // The expected pair is start and length. In "ab\r\ncd" the terminator takes offsets 2 and 3,
    // so the second line starts at 4. An offset behind a final newline belongs to an empty line of
    // its own, the Unicode line and paragraph separators end a line as a newline does, and offsets
    // outside the text are brought back into it: 99 and -4 both find "abc".
    const Row rows[] = {
        {QStringLiteral("ab\r\ncd"), 1, {0, 2}},
        {QStringLiteral("ab\r\ncd"), 5, {4, 2}},
        {QStringLiteral("ab\n"), 3, {3, 0}},
        {QStringLiteral("x\u2028\u2029\nz"), 0, {0, 1}},
        {QStringLiteral("abc"), 99, {0, 3}},
        {QStringLiteral("abc"), -4, {0, 3}},
        {QString(), 0, {0, 0}},
    };
    for (const Row &row : rows) {
        TextStorage storage(row.text);
        const CodeTextView view(&storage);
        EXPECT_EQ(view.lineBounds(row.offset), row.expected) << row.text.toStdString() << " at " << row.offset;
    }
}

TEST(CodeTextViewTest, CharacterWidthIsTheAdvanceOfASpace)
{
    TestSession session;
    EXPECT_DOUBLE_EQ(session.view->characterWidth(),
                     QFontMetricsF(session.view->font()).horizontalAdvance(u' '));
}

TEST(CodeTextViewTest, ThemeAppliesToItsOwnPaneOnly)
{
    TestSession session(QStringLiteral("text"));
    CodeTextView other(&session.storage, &session.undoManager);
    const Theme theme = TestSession::testTheme();
    // The theme is stored first and the colours change only with applyTheme, so the background is
    // checked before and after that call. The other view shares the text and the undo manager but
    // must keep its own theme.
    session.view->setTheme(theme);
    EXPECT_EQ(session.view->backgroundColor(), Theme::defaultLight().background);
    session.view->applyTheme();
    EXPECT_EQ(session.view->backgroundColor(), theme.background);
    EXPECT_EQ(session.view->textColor(), theme.foreground);
    EXPECT_EQ(session.view->insertionPointColor(), theme.caret);
    EXPECT_EQ(session.view->selectionColor(), theme.selection);
    EXPECT_EQ(other.theme(), Theme::defaultLight());
    EXPECT_EQ(other.backgroundColor(), Theme::defaultLight().background);
}

TEST(CodeTextViewTest, EditStepIsOneNamedUndoStepOrNothing)
{
    for (const bool editable : {true, false}) {
        TestSession session(QStringLiteral("abc def"));
        session.view->setEditable(editable);
        session.view->setSelectedRange(TextRange{5, 0});
        // The ranges refer to the text before the edit and the selection to the text after it:
        // "abc" becomes "xyz!", and {1, 2} then selects "yz". A view that is not editable returns
        // false and leaves text, caret and history alone.
        const bool made = session.view->performEdit({TextRange{0, 3}}, {QStringLiteral("xyz!")},
                                                    QStringLiteral("Sort Lines"), {TextRange{1, 2}});
        EXPECT_EQ(made, editable);
        EXPECT_EQ(session.storage.string(), editable ? QStringLiteral("xyz! def") : QStringLiteral("abc def"));
        EXPECT_EQ(session.view->selectedRange(), editable ? (TextRange{1, 2}) : (TextRange{5, 0}));
        EXPECT_EQ(session.undoManager.canUndo(), editable);
        if (!editable)
            continue;
        EXPECT_EQ(session.undoManager.undoActionName(), QStringLiteral("Sort Lines"));
        QCoreApplication::processEvents();
        session.undoManager.undo();
        EXPECT_EQ(session.storage.string(), QStringLiteral("abc def"));
        // A single undo has restored the text and nothing is left to undo, so the edit was one
        // step.
        EXPECT_FALSE(session.undoManager.canUndo());
    }
}

TEST(CodeTextViewTest, ContextMenuEndsWithTheEditorsItems)
{
    TestSession session(QStringLiteral("text"));
    // The caller owns the menu, so it is held in a unique_ptr.
    const std::unique_ptr<QMenu> menu(session.view->createContextMenu());
    ASSERT_TRUE(menu);
    const QList<QAction *> actions = menu->actions();
    // Guards the indexes below: the first item and the last three are looked at. Counting from the
    // end keeps the test independent of how many standard items come before them.
    ASSERT_GE(actions.size(), 4);
    EXPECT_EQ(actions.first()->text(), QObject::tr("&Undo"));
    EXPECT_TRUE(actions[actions.size() - 3]->isSeparator());
    EXPECT_EQ(actions[actions.size() - 2]->text(), QStringLiteral("Toggle Comment"));
    EXPECT_EQ(actions.last()->text(), QStringLiteral("Duplicate Line"));
    EXPECT_TRUE(actions.last()->shortcut().isEmpty());

    // Both items work, on the document's language.
    LanguageDefinition language;
    language.commentLine = QStringLiteral("#");
    // Set after the menu was built, so the item has to look up the language when it is triggered.
    session.buffer.setLanguage(language);
    actions[actions.size() - 2]->trigger();
    EXPECT_EQ(session.storage.string(), QStringLiteral("# text"));
    // Commenting leaves the line selected. Without a bare caret the next item would duplicate the
    // selection, giving "# text# text" on one line.
    session.view->setSelectedRange(TextRange{0, 0});
    actions.last()->trigger();
    EXPECT_EQ(session.storage.string(), QStringLiteral("# text\n# text"));
}

TEST(CodeTextViewTest, TakingTheFocusAnnouncesTheSession)
{
    TestSession session;
    TextStorage storage;
    CodeTextView loose(&storage);
    QSignalSpy spy(&NotificationHub::shared(), &NotificationHub::editorDidBecomeFirstResponder);
    // Sent by hand, so neither view has to be in a shown or active window.
    QFocusEvent focusIn(QEvent::FocusIn, Qt::MouseFocusReason);
    QCoreApplication::sendEvent(&loose, &focusIn);
    EXPECT_EQ(spy.count(), 0);
    QCoreApplication::sendEvent(session.view, &focusIn);
    // An assertion that stops the test, because the next line reads the first entry of the list.
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.first().first().value<QObject *>(), &session);
}

// Counts the requests in place of the view's own completion, so the test sees just whether a key
// asks for it.
class CompletionCounter : public CodeTextView {
public:
    using CodeTextView::CodeTextView;
    void complete() override { ++completions; }
    int completions = 0;
};

TEST(CodeTextViewTest, CompletionKeysAskForCompletionInsteadOfTyping)
{
    struct Row {
        Qt::KeyboardModifiers modifiers;
        bool completes;
    };
    // Control or Meta asks for completion, also together with the other modifiers listed. Space
    // alone types a space, and Alt with space does neither, so its text stays empty.
    const Row rows[] = {
        {Qt::ControlModifier, true},
        {Qt::ControlModifier | Qt::ShiftModifier, true},
        {Qt::ControlModifier | Qt::AltModifier, true},
        {Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier, true},
        {Qt::ControlModifier | Qt::MetaModifier, true},
        {Qt::MetaModifier, true},
        {Qt::MetaModifier | Qt::ShiftModifier, true},
        {Qt::NoModifier, false},
        {Qt::AltModifier, false},
    };
    for (const Row &row : rows) {
        // New for each row, so that the counter starts at 0 and the text empty.
        TextStorage storage;
        CompletionCounter view(&storage);
        QTest::keyClick(&view, Qt::Key_Space, row.modifiers);
        EXPECT_EQ(view.completions, row.completes ? 1 : 0) << row.modifiers.toInt();
        EXPECT_EQ(storage.string(), row.modifiers == Qt::NoModifier ? QStringLiteral(" ") : QString());
    }
}

using CodeTextViewZoomTest = FreshSettingsTest;

TEST_F(CodeTextViewZoomTest, ZoomKeysChangeTheEditorFontSizeWithinItsRange)
{
    struct Row {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        double from;
        double expected;
    };
    // A step is one point, held between 7 and 48, and the zero key goes back to 13. With Shift,
    // Alt or Meta added to Control the size stays as it was.
    const Row rows[] = {
        {Qt::Key_Equal, Qt::ControlModifier, 13, 14},
        {Qt::Key_Equal, Qt::ControlModifier, 48, 48},
        {Qt::Key_Minus, Qt::ControlModifier, 13, 12},
        {Qt::Key_Minus, Qt::ControlModifier, 7, 7},
        {Qt::Key_0, Qt::ControlModifier, 20, 13},
        {Qt::Key_Equal, Qt::ControlModifier | Qt::ShiftModifier, 13, 13},
        {Qt::Key_Equal, Qt::ControlModifier | Qt::AltModifier, 13, 13},
        {Qt::Key_Minus, Qt::MetaModifier | Qt::ControlModifier, 13, 13},
    };
    TextStorage storage(QStringLiteral("text"));
    CodeTextView view(&storage);
    for (const Row &row : rows) {
        // Sets the start size for each row, so no row depends on the one before it.
        AppSettings::shared().setFontSize(row.from);
        QTest::keyClick(&view, row.key, row.modifiers);
        EXPECT_EQ(AppSettings::shared().fontSize(), row.expected) << row.key << " from " << row.from;
    }
    // None of the keys may also have typed its character.
    EXPECT_EQ(storage.string(), QStringLiteral("text"));
}

TEST_F(CodeTextViewZoomTest, ResetZoomSavesTheSizeEvenWhenItIsTheDefault)
{
    TextStorage storage;
    CodeTextView view(&storage);
    ASSERT_EQ(AppSettings::shared().fontSize(), 13);
    // Nothing is stored yet: the 13 just read is the default. A reset that skipped an unchanged
    // size would leave the key unset, so the stored value is read directly afterwards.
    EXPECT_FALSE(UserDefaults::standard().object(QStringLiteral("fontSize")).isValid());
    QTest::keyClick(&view, Qt::Key_0, Qt::ControlModifier);
    EXPECT_EQ(UserDefaults::standard().doubleForKey(QStringLiteral("fontSize")), 13);
}

} // namespace
