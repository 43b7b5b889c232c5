/*
 * Sends a TextView synthetic keys, clicks, drops and input-method events and checks the text,
 * selections, undo history and geometry that result. The tests share a fixture that gives each of
 * them a fresh storage, undo manager and view, and setText resets text, history and selection
 * between cases. The key helpers send their events and then run the event loop; some tests that
 * send events or call the view directly run the loop themselves before they undo. Offsets and
 * ranges count UTF-16 units, so an emoji takes two.
 */
#include "Text/TextView.h"

#include "Text/TextStorage.h"
#include "Text/UndoManager.h"
#include "TestFont.h"

#include <QApplication>
#include <QClipboard>
#include <QDropEvent>
#include <QFontDatabase>
#include <QImage>
#include <QInputMethodEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TextViewTest : public ::testing::Test {
protected:
    void SetUp() override { view = makeView(); }

    // Each view made here works on the fixture's storage and undo manager, so two of them show one
    // text and one history. The fixed font, inset and size keep the geometry the same from view to
    // view; the sideways scrolling test counts on the width of 480.
    std::unique_ptr<TextView> makeView()
    {
        auto made = std::make_unique<TextView>(&storage, &undoManager);
        made->setFont(testFont());
        made->setTextContainerInset(QSizeF(6, 6));
        made->resize(480, 320);
        made->show();
        return made;
    }

    void setText(const QString &text)
    {
        storage.setString(text);
        // Cleared after the text is set, so an undo in one case cannot reach back into the text of
        // the case before.
        undoManager.removeAllActions();
        view->setSelectedRange(TextRange{});
    }

    // Each key press is its own event, as the user's would be.
    void press(TextView &target, int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&target, Qt::Key(key), modifiers);
        QCoreApplication::processEvents();
    }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) { press(*view, key, modifiers); }

    void type(TextView &target, const QString &text)
    {
        // Sends the whole string before the event loop runs once, unlike press, which runs it
        // after each key.
        QTest::keyClicks(&target, text);
        QCoreApplication::processEvents();
    }

    void showView(TextView &target)
    {
        target.show();
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&target));
    }

    QPoint viewportPoint(TextView &target, qsizetype offset)
    {
        // Aims one pixel right of the caret's left edge and halfway down its line, so that a click
        // there lands on this offset and not on a neighbour. The point holds until the view
        // scrolls or its layout changes, so it is worked out just before use.
        const QRectF caret = target.caretRectForOffset(offset);
        return target.viewToViewport(QPointF(caret.left() + 1, caret.center().y())).toPoint();
    }

    // The view is declared last and so destroyed first, while the storage and the undo manager it
    // points to still exist.
    TextStorage storage;
    UndoManager undoManager;
    std::unique_ptr<TextView> view;
};

// --- Keys ----------------------------------------------------------------------------------------

// The release of a typed character ends at the view; that of a modifier or a shortcut goes on to
// the widgets around it.
TEST_F(TextViewTest, OnlyReleasesOfTypedTextStopAtTheView)
{
    // Stands in for the surrounding widgets: Qt offers a key event to the parent when the view
    // ignores it, and each release that arrives adds one.
    struct Counting : QWidget {
        int releases = 0;
        bool event(QEvent *event) override
        {
            releases += event->type() == QEvent::KeyRelease;
            return QWidget::event(event);
        }
    } parent;
    view->setParent(&parent);
    const struct {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        QString text;
        bool reachesParent;
    } cases[] = {
        {"a letter", Qt::Key_A, Qt::NoModifier, QStringLiteral("a"), false},
        {"a capital", Qt::Key_A, Qt::ShiftModifier, QStringLiteral("A"), false},
        {"Alt", Qt::Key_Alt, Qt::AltModifier, QString(), true},
        {"Ctrl+S", Qt::Key_S, Qt::ControlModifier, QStringLiteral("\x13"), true},
        {"F5", Qt::Key_F5, Qt::NoModifier, QString(), true},
    };
    // Ctrl+S carries a text too, a control character, and must still go on to the parent; a check
    // for empty text alone would not pass this table.
    for (const auto &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        parent.releases = 0;
        QKeyEvent release(QEvent::KeyRelease, testCase.key, testCase.modifiers, testCase.text);
        QApplication::sendEvent(view.get(), &release);
        EXPECT_EQ(parent.releases, testCase.reachesParent ? 1 : 0);
    }
    // Must happen before parent goes out of scope: a QWidget deletes its children, and the
    // fixture's unique_ptr would then delete the view a second time.
    view->setParent(nullptr);
}

// The selection runs from anchor to head, and head is the end that moves; equal values make a
// caret. The expected range has no direction.
struct MoveCase {
    const char *name;
    qsizetype anchor;
    qsizetype head;
    int key;
    Qt::KeyboardModifiers modifiers;
    TextRange expected;
};

TEST_F(TextViewTest, KeyBindingsMoveAndExtendTheSelection)
{
    // 0         1         2
    // 0123456789012345678901234
    // alpha beta|gamma delta||last   (| is a line break: offsets 10, 22, 23)
    const QString text = QStringLiteral("alpha beta\ngamma delta\n\nlast");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // The text is 28 long and its lines start at 0, 11, 23 and 24. Down from 2 keeps column 2 and
    // gives 11 + 2 = 13; down from 13 meets the empty line and stops at 23. Moving words
    // rightwards stops at word ends, so 5 goes to 10, and leftwards at word starts, so 11 goes to
    // 6. Up on the first line and down on the last go to the ends of the text, as do the page keys
    // here.
    const MoveCase cases[] = {
        {"right", 2, 2, Qt::Key_Right, none, {3, 0}},
        {"left", 2, 2, Qt::Key_Left, none, {1, 0}},
        {"left at start", 0, 0, Qt::Key_Left, none, {0, 0}},
        {"right over line break", 10, 10, Qt::Key_Right, none, {11, 0}},
        {"left collapses to start", 2, 5, Qt::Key_Left, none, {2, 0}},
        {"right collapses to end", 2, 5, Qt::Key_Right, none, {5, 0}},
        {"shift right", 2, 2, Qt::Key_Right, shift, {2, 1}},
        {"shift left shrinks", 2, 5, Qt::Key_Left, shift, {2, 2}},
        {"ctrl right to word end", 2, 2, Qt::Key_Right, ctrl, {5, 0}},
        {"ctrl right to next word end", 5, 5, Qt::Key_Right, ctrl, {10, 0}},
        {"ctrl left to word start", 8, 8, Qt::Key_Left, ctrl, {6, 0}},
        {"ctrl left over line break", 11, 11, Qt::Key_Left, ctrl, {6, 0}},
        {"ctrl shift right", 2, 2, Qt::Key_Right, ctrlShift, {2, 3}},
        {"down keeps column", 2, 2, Qt::Key_Down, none, {13, 0}},
        {"up keeps column", 13, 13, Qt::Key_Up, none, {2, 0}},
        {"up on first line", 3, 3, Qt::Key_Up, none, {0, 0}},
        {"down on last line", 25, 25, Qt::Key_Down, none, {28, 0}},
        {"down onto empty line", 13, 13, Qt::Key_Down, none, {23, 0}},
        {"shift down", 2, 2, Qt::Key_Down, shift, {2, 11}},
        {"home", 7, 7, Qt::Key_Home, none, {0, 0}},
        {"end", 2, 2, Qt::Key_End, none, {10, 0}},
        {"shift end", 2, 2, Qt::Key_End, shift, {2, 8}},
        {"shift home", 14, 14, Qt::Key_Home, shift, {11, 3}},
        {"ctrl home", 14, 14, Qt::Key_Home, ctrl, {0, 0}},
        {"ctrl end", 3, 3, Qt::Key_End, ctrl, {28, 0}},
        {"ctrl shift end", 3, 3, Qt::Key_End, ctrlShift, {3, 25}},
        {"ctrl down to paragraph end", 2, 2, Qt::Key_Down, ctrl, {10, 0}},
        {"ctrl down to next paragraph end", 10, 10, Qt::Key_Down, ctrl, {22, 0}},
        {"ctrl up to paragraph start", 13, 13, Qt::Key_Up, ctrl, {11, 0}},
        {"ctrl up to previous paragraph", 11, 11, Qt::Key_Up, ctrl, {0, 0}},
        {"ctrl a", 3, 3, Qt::Key_A, ctrl, {0, 28}},
        {"page down", 2, 2, Qt::Key_PageDown, none, {28, 0}},
        {"page up", 25, 25, Qt::Key_PageUp, none, {0, 0}},
    };
    for (const MoveCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each case afresh keeps a column remembered from the last vertical move out of
        // the next one.
        setText(text);
        view->setSelectedRange(TextRange::fromBounds(c.anchor, c.head));
        press(c.key, c.modifiers);
        EXPECT_EQ(view->selectedRange(), c.expected);
        EXPECT_EQ(storage.string(), text);
    }
}

TEST_F(TextViewTest, LineRangeCoversWholeLinesWithTheirBreaks)
{
    setText(QStringLiteral("ab\ncd\nef"));
    EXPECT_EQ(view->lineRangeForRange(TextRange{4, 0}), (TextRange{3, 3}));
    EXPECT_EQ(view->lineRangeForRange(TextRange{1, 3}), (TextRange{0, 6}));
    EXPECT_EQ(view->lineRangeForRange(TextRange{0, 3}), (TextRange{0, 3}));
    EXPECT_EQ(view->lineRangeForRange(TextRange{7, 1}), (TextRange{6, 2}));
}

TEST_F(TextViewTest, VerticalMovesKeepTheirColumnAcrossShortLines)
{
    // Lines start at 0, 7 and 10. Column 5 does not exist in "ab", so the caret stops at its end,
    // 9; the next move returns to column 5 at 10 + 5 = 15. Setting the selection between the
    // presses would lose the remembered column.
    setText(QStringLiteral("abcdef\nab\nabcdef"));
    view->setSelectedRange(TextRange{5, 0});
    press(Qt::Key_Down);
    EXPECT_EQ(view->selectedRange(), (TextRange{9, 0}));
    press(Qt::Key_Down);
    EXPECT_EQ(view->selectedRange(), (TextRange{15, 0}));
    press(Qt::Key_Up);
    press(Qt::Key_Up);
    EXPECT_EQ(view->selectedRange(), (TextRange{5, 0}));
}

struct PairCase {
    const char *name;
    const char16_t *text;
    qsizetype caret;
    int key;
    Qt::KeyboardModifiers modifiers;
    const char16_t *expectedText;
    TextRange expected;
};

TEST_F(TextViewTest, NoMovementOrDeletionSplitsASurrogatePair)
{
    // a😀b: the emoji takes offsets 1 and 2. 🇫🇷 is two pairs that form one character.
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Arrows and Delete go by whole visible characters, Backspace by code points. Right crosses
    // the flag from 0 to 4, while Backspace at 4 takes off the second pair and leaves 2 units; in
    // the same way it strips an accent and keeps the letter. Word deletion treats an emoji as no
    // part of a word, so Ctrl+Backspace after "x 😀" goes back through the space and the x as well.
    const PairCase cases[] = {
        {"right over pair", u"a\U0001F600b", 1, Qt::Key_Right, none, u"a\U0001F600b", {3, 0}},
        {"left over pair", u"a\U0001F600b", 3, Qt::Key_Left, none, u"a\U0001F600b", {1, 0}},
        {"shift left over pair", u"a\U0001F600b", 3, Qt::Key_Left, Qt::ShiftModifier, u"a\U0001F600b", {1, 2}},
        {"backspace removes pair", u"a\U0001F600b", 3, Qt::Key_Backspace, none, u"ab", {1, 0}},
        {"delete removes pair", u"a\U0001F600b", 1, Qt::Key_Delete, none, u"ab", {1, 0}},
        {"right over flag", u"\U0001F1EB\U0001F1F7x", 0, Qt::Key_Right, none, u"\U0001F1EB\U0001F1F7x", {4, 0}},
        {"backspace removes one code point of flag", u"\U0001F1EB\U0001F1F7x", 4, Qt::Key_Backspace, none,
         u"\U0001F1EBx", {2, 0}},
        {"delete removes whole flag", u"\U0001F1EB\U0001F1F7x", 0, Qt::Key_Delete, none, u"x", {0, 0}},
        {"right over combining mark", u"e\u0301z", 0, Qt::Key_Right, none, u"e\u0301z", {2, 0}},
        {"backspace removes the mark only", u"e\u0301z", 2, Qt::Key_Backspace, none, u"ez", {1, 0}},
        {"ctrl backspace after pair", u"x \U0001F600", 4, Qt::Key_Backspace, Qt::ControlModifier, u"", {0, 0}},
        {"ctrl delete before pair", u"\U0001F600 x", 0, Qt::Key_Delete, Qt::ControlModifier, u"", {0, 0}},
        {"ctrl right over pairs", u"\U0001F600\U0001F600 ab", 0, Qt::Key_Right, Qt::ControlModifier,
         u"\U0001F600\U0001F600 ab", {7, 0}},
    };
    for (const PairCase &c : cases) {
        SCOPED_TRACE(c.name);
        setText(QString::fromUtf16(c.text));
        view->setSelectedRange(TextRange{c.caret, 0});
        press(c.key, c.modifiers);
        EXPECT_EQ(storage.string(), QString::fromUtf16(c.expectedText));
        EXPECT_EQ(view->selectedRange(), c.expected);
    }

    // Every movement from every caret position lands between pairs.
    const QString mixed = QStringLiteral("\U0001F600a\U0001F600\n\U0001F600\U0001F600 b\U0001F600\n\U0001F600");
    const int keys[] = {Qt::Key_Left, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Home, Qt::Key_End};
    for (qsizetype offset = 0; offset <= mixed.size(); ++offset) {
        // Skips starting points inside a pair. The minimum keeps the index in range at the end of
        // the text, and the second condition keeps that end in the test: the last unit is a low
        // surrogate and would otherwise rule it out.
        if (mixed[std::min(offset, mixed.size() - 1)].isLowSurrogate() && offset < mixed.size())
            continue;
        for (const int key : keys) {
            for (const Qt::KeyboardModifiers modifiers : {Qt::KeyboardModifiers(), Qt::KeyboardModifiers(Qt::ControlModifier)}) {
                setText(mixed);
                view->setSelectedRange(TextRange{offset, 0});
                press(key, modifiers);
                const qsizetype caret = view->selectedRange().location;
                // A caret at the end of the text has no unit after it, so the size is compared
                // before the index is used.
                EXPECT_FALSE(caret < mixed.size() && mixed[caret].isLowSurrogate())
                    << "key " << key << " from " << offset << " to " << caret;
            }
        }
    }
}

// --- Editing and undo --------------------------------------------------------------------------

TEST_F(TextViewTest, UndoAndRedoRestoreTextAndSelection)
{
    setText(QStringLiteral("alpha beta"));
    view->setSelectedRange(TextRange{5, 0});
    // Six characters typed at 5 leave the caret at 11, which is the selection that redo must bring
    // back further down; undo brings back the caret at 5.
    type(*view, QStringLiteral(" gamma"));
    EXPECT_EQ(storage.string(), QStringLiteral("alpha gamma beta"));
    EXPECT_EQ(undoManager.undoActionName(), QStringLiteral("Typing"));

    // Consecutive typing is one step.
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(storage.string(), QStringLiteral("alpha beta"));
    EXPECT_EQ(view->selectedRanges(), (QList<TextRange>{{5, 0}}));
    press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(storage.string(), QStringLiteral("alpha gamma beta"));
    EXPECT_EQ(view->selectedRanges(), (QList<TextRange>{{11, 0}}));

    // A selection replaced by a paste comes back selected.
    QGuiApplication::clipboard()->setText(QStringLiteral("XY"));
    view->setSelectedRange(TextRange{6, 5});
    // The paste replaces "gamma", the 5 characters from 6, with two, so the caret lands at 8. Undo
    // must restore the range as it was before the paste, not a caret.
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(storage.string(), QStringLiteral("alpha XY beta"));
    EXPECT_EQ(undoManager.undoActionName(), QStringLiteral("Paste"));
    press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(storage.string(), QStringLiteral("alpha gamma beta"));
    EXPECT_EQ(view->selectedRanges(), (QList<TextRange>{{6, 5}}));
    press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(storage.string(), QStringLiteral("alpha XY beta"));
    EXPECT_EQ(view->selectedRanges(), (QList<TextRange>{{8, 0}}));

    // Several ranges in one step, with the selection set afterwards by the command.
    view->setSelectedRanges({{0, 1}, {6, 1}});
    // Both ranges are offsets in the text before the change: "a" at 0 becomes "A" and "XY" at 6
    // becomes "xy!". The selection set above covers one character of "XY" and the change two, so
    // undo shows that it restores the selection and not the ranges replaced.
    ASSERT_TRUE(view->replaceCharacters(QList<TextRange>{{0, 1}, {6, 2}}, {QStringLiteral("A"), QStringLiteral("xy!")},
                                        QStringLiteral("Shout")));
    // Set before the event loop runs again, so it still belongs to the step: redo must bring back
    // {0, 3}.
    view->setSelectedRange(TextRange{0, 3});
    QCoreApplication::processEvents();
    EXPECT_EQ(storage.string(), QStringLiteral("Alpha xy! beta"));
    EXPECT_EQ(undoManager.undoMenuItemTitle(), QStringLiteral("Undo Shout"));
    view->undo();
    EXPECT_EQ(storage.string(), QStringLiteral("alpha XY beta"));
    EXPECT_EQ(view->selectedRanges(), (QList<TextRange>{{0, 1}, {6, 1}}));
    view->redo();
    EXPECT_EQ(storage.string(), QStringLiteral("Alpha xy! beta"));
    EXPECT_EQ(view->selectedRanges(), (QList<TextRange>{{0, 3}}));

    // Moving the caret ends a typing step.
    view->setSelectedRange(TextRange{storage.length(), 0});
    type(*view, QStringLiteral("1"));
    // Left and Right bring the caret back to where it was, yet "2" must be a step of its own: an
    // unchanged position is not enough to join it to "1".
    press(Qt::Key_Left);
    press(Qt::Key_Right);
    type(*view, QStringLiteral("2"));
    view->undo();
    EXPECT_EQ(storage.string(), QStringLiteral("Alpha xy! beta1"));
    view->undo();
    EXPECT_EQ(storage.string(), QStringLiteral("Alpha xy! beta"));
}

TEST_F(TextViewTest, DeletionKeysAndTypingReplaceEverySelectedRange)
{
    setText(QStringLiteral("one two three"));
    view->setSelectedRange(TextRange{7, 0});
    // Removes "two" from 7 back to 4 and leaves both spaces. Ctrl+Delete then takes the space
    // after the caret together with "three", so "one " remains.
    press(Qt::Key_Backspace, Qt::ControlModifier);
    EXPECT_EQ(storage.string(), QStringLiteral("one  three"));
    press(Qt::Key_Delete, Qt::ControlModifier);
    EXPECT_EQ(storage.string(), QStringLiteral("one "));
    press(Qt::Key_Return);
    press(Qt::Key_Tab);
    EXPECT_EQ(storage.string(), QStringLiteral("one \n\t"));

    setText(QStringLiteral("a-b-c"));
    view->setSelectedRanges({{1, 1}, {3, 1}});
    // Each hyphen is replaced by one character, so the carets land after them, at 2 and 4.
    // Backspace then deletes before both carets in one press.
    type(*view, QStringLiteral("+"));
    EXPECT_EQ(storage.string(), QStringLiteral("a+b+c"));
    EXPECT_EQ(view->selectedRanges(), (QList<TextRange>{{2, 0}, {4, 0}}));
    press(Qt::Key_Backspace);
    EXPECT_EQ(storage.string(), QStringLiteral("abc"));
}

// Counts how often the view asks for leave to change the text and refuses while allow is false;
// with allow set, the base class decides.
class RefusingTextView : public TextView {
public:
    using TextView::TextView;
    bool shouldChangeTextInRanges(const QList<TextRange> &ranges, const QStringList &replacements) override
    {
        // Counted before the answer, so refused requests count too.
        ++asked;
        return allow && TextView::shouldChangeTextInRanges(ranges, replacements);
    }
    int asked = 0;
    bool allow = false;
};

TEST_F(TextViewTest, RefusedOrReadOnlyChangesLeaveTextAndHistoryAlone)
{
    setText(QStringLiteral("fixed"));
    RefusingTextView refusing(&storage, &undoManager);
    refusing.setSelectedRange(TextRange{5, 0});
    QSignalSpy changed(&refusing, &TextView::textChanged);
    type(refusing, QStringLiteral("x"));
    press(refusing, Qt::Key_Backspace);
    // One request for each key, the letter and Backspace. A refusal must leave no trace: no text
    // change, no undo step and no signal.
    EXPECT_EQ(refusing.asked, 2);
    EXPECT_EQ(storage.string(), QStringLiteral("fixed"));
    EXPECT_FALSE(undoManager.canUndo());
    EXPECT_EQ(changed.size(), 0);

    view->setEditable(false);
    view->setSelectedRange(TextRange{5, 0});
    type(*view, QStringLiteral("y"));
    QGuiApplication::clipboard()->setText(QStringLiteral("z"));
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(storage.string(), QStringLiteral("fixed"));
    // An input method sees from this that the view takes no text, so it has no reason to start
    // composing.
    EXPECT_FALSE(view->inputMethodQuery(Qt::ImEnabled).toBool());
}

// --- Two views on one storage ------------------------------------------------------------------

TEST_F(TextViewTest, TwoViewsShareTextAndHistoryButNotSelectionOrWrapping)
{
    setText(QStringLiteral("first line is rather long and will wrap in a narrow view\nsecond"));
    std::unique_ptr<TextView> other = makeView();
    // At 120 pixels the first line needs several rows here, while the other view keeps its own
    // setting and shows it in fewer.
    other->resize(120, 320);
    other->setWrapsLines(true);
    EXPECT_GT(other->textLayout()->rowCount(), view->textLayout()->rowCount());

    // The first line is 56 long and its break is at 56, so 57 starts "second" and the range covers
    // "sec". Two characters typed at the start by the other view push it to 59.
    other->setSelectedRange(TextRange{57, 3});
    view->setSelectedRange(TextRange{0, 0});
    QSignalSpy otherSelection(other.get(), &TextView::selectionChanged);
    type(*view, QStringLiteral("A "));
    EXPECT_TRUE(storage.string().startsWith(QStringLiteral("A first")));
    // The other view's selection moved along with the text it covers.
    EXPECT_EQ(other->selectedRange(), (TextRange{59, 3}));
    EXPECT_EQ(other->selectedText(), QStringLiteral("sec"));
    EXPECT_GE(otherSelection.size(), 1);
    EXPECT_EQ(view->selectedRange(), (TextRange{2, 0}));
    EXPECT_EQ(other->textLayout()->lineFragmentForOffset(0).range.location, 0);
    EXPECT_TRUE(other->visibleCharacterRange().contains(1));

    // Typing in the other view shows in the first at once.
    other->setSelectedRange(TextRange{storage.length(), 0});
    type(*other, QStringLiteral("!"));
    EXPECT_TRUE(storage.string().endsWith(QStringLiteral("second!")));
    // "second!" is 7 long: the first view's layout must already hold the character typed in the
    // other. Its caret at 2 lies before the insertion and stays.
    EXPECT_EQ(view->textLayout()->lineFragmentForOffset(storage.length()).range.length, 7);
    EXPECT_EQ(view->selectedRange(), (TextRange{2, 0}));

    // Undo in either view walks the one history.
    other->undo();
    EXPECT_TRUE(storage.string().endsWith(QStringLiteral("second")));
    other->undo();
    EXPECT_TRUE(storage.string().startsWith(QStringLiteral("first")));
    // The second undo took back "A ", which the other view had typed. Both carets must end at 0,
    // where that typing began.
    EXPECT_EQ(other->selectedRange(), (TextRange{0, 0}));
    EXPECT_EQ(view->selectedRange(), (TextRange{0, 0}));
    view->redo();
    EXPECT_TRUE(storage.string().startsWith(QStringLiteral("A first")));
}

// --- Geometry and scrolling -------------------------------------------------------------------------

TEST_F(TextViewTest, ScrollingBringsRangesIntoViewAndReportsWhatIsVisible)
{
    QString text;
    for (int i = 0; i < 2000; ++i)
        text += QStringLiteral("line %1 of the text\n").arg(i);
    setText(text);
    EXPECT_EQ(view->visibleCharacterRange().location, 0);
    // The text ends with a break, so the caret goes to an empty last line, and that too must be
    // scrolled into view.
    press(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(view->verticalScrollBar()->value(), view->verticalScrollBar()->maximum());
    const TextRange visible = view->visibleCharacterRange();
    EXPECT_EQ(visible.end(), storage.length());
    // Near the end a line has 22 characters, so 2000 characters are about 90 lines: the visible
    // range must be a screenful and not the whole text.
    EXPECT_GT(visible.location, storage.length() - 2000);

    const qsizetype middle = storage.lineStart(1000);
    view->setSelectedRange(TextRange{middle, 0});
    view->centerSelectionInVisibleArea();
    const QRectF caret = view->caretRectForOffset(middle);
    // Centring may be off by up to one line height.
    EXPECT_NEAR(caret.center().y(), view->visibleRect().center().y(), view->textLayout()->lineHeight());
    // Turns the caret's place back into an offset, so the two conversions must agree.
    EXPECT_EQ(view->characterIndexForInsertion(QPointF(caret.left() + 1, caret.center().y())), middle);
}

// Typing at the end of a line wider than the view scrolls sideways a quarter of the view at a
// time, and the scroll range grows in the same steps: a keystroke that neither repaints the whole
// view nor changes the scroll bar stays cheap. The caret stays in view throughout.
TEST_F(TextViewTest, TypingPastTheRightEdgeScrollsSidewaysInSteps)
{
    setText(QStringLiteral("short\n"));
    QScrollBar *horizontal = view->horizontalScrollBar();
    EXPECT_EQ(horizontal->maximum(), 0);
    // Goes to the end of "short", where the typing below makes this line wider than the view.
    press(Qt::Key_End);
    int scrolls = 0;
    int rangeChanges = 0;
    int value = horizontal->value();
    int maximum = horizontal->maximum();
    for (int key = 0; key < 200; ++key) {
        type(*view, QStringLiteral("x"));
        const QRectF caret = view->caretRectForOffset(view->selectedRange().location);
        ASSERT_TRUE(view->visibleRect().contains(caret.center())) << "key " << key;
        // Each comparison adds 0 or 1, so these count the keys after which the bar moved or its
        // range changed, not the distance.
        scrolls += horizontal->value() != value;
        rangeChanges += horizontal->maximum() != maximum;
        value = horizontal->value();
        maximum = horizontal->maximum();
    }
    EXPECT_GT(horizontal->value(), 0);
    EXPECT_GE(horizontal->maximum(), horizontal->value());
    // 200 characters run well past a 480-pixel view; a scroll per character would be over 100.
    EXPECT_GT(scrolls, 0);
    // Twenty leaves room for differences in character width while still ruling out a scroll at
    // each key.
    EXPECT_LE(scrolls, 20);
    EXPECT_LE(rangeChanges, 20);

    // Back at the start of the line, the view shows it from its left edge again.
    press(Qt::Key_Home);
    EXPECT_EQ(horizontal->value(), 0);
}

// A line typed into a long text grows the vertical range but moves no slider: neither bar is
// repainted. A bar the text comes to need is still shown, and one it no longer needs hidden.
TEST_F(TextViewTest, ScrollBarsRepaintOnlyWhenTheyChange)
{
    struct PaintCounter : QObject {
        int paints = 0;
        bool eventFilter(QObject *, QEvent *event) override
        {
            // Counts paints for both bars together. Returning false lets the bars handle their
            // events as usual.
            paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter;
    // Work done in one turn of the event loop may post more for the next, so a single turn could
    // leave a paint pending that would then be counted in the wrong place.
    const auto settle = [] {
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
    };
    // The long last line is there to make the horizontal bar necessary as well.
    setText(QStringLiteral("line of text\n").repeated(2000) + QStringLiteral("w").repeated(300));
    showView(*view);
    view->setSelectedRange(TextRange{12, 0});
    settle();
    QScrollBar *vertical = view->verticalScrollBar();
    QScrollBar *horizontal = view->horizontalScrollBar();
    ASSERT_TRUE(vertical->isVisible());
    ASSERT_TRUE(horizontal->isVisible());
    // Installed after things have settled, so paints from showing the window and setting the text
    // are not counted.
    vertical->installEventFilter(&counter);
    horizontal->installEventFilter(&counter);
    const int before = vertical->maximum();
    for (int line = 0; line < 5; ++line) {
        press(Qt::Key_Return);
        settle();
    }
    // The range must have grown; without this, a view that ignored the new lines would also pass
    // with no paints.
    EXPECT_GT(vertical->maximum(), before);
    EXPECT_EQ(counter.paints, 0);

    setText(QStringLiteral("short"));
    settle();
    EXPECT_FALSE(vertical->isVisible());
    // The caret is at the start after setText, so the breaks push "short" down until the text no
    // longer fits the height.
    for (int line = 0; line < 40; ++line)
        press(Qt::Key_Return);
    settle();
    EXPECT_TRUE(vertical->isVisible());
}

TEST_F(TextViewTest, PaintsWithoutBlurOnHighDensityScreens)
{
    setText(QStringLiteral("caret"));
    view->setSelectedRange(TextRange{2, 0});
    for (const qreal ratio : {1.0, 2.0}) {
        // The image is sized in device pixels, twice as many each way at ratio 2, while painting
        // goes on in logical units because the ratio is set on the image.
        QImage image(view->viewport()->size() * ratio, QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(ratio);
        // Starting transparent makes the last pixel tell: it is opaque only if painting reached
        // the far corner at this ratio.
        image.fill(Qt::transparent);
        view->viewport()->render(&image);
        // The background was filled everywhere.
        EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1).alpha(), 255);
    }
}

// --- Mouse ---------------------------------------------------------------------------------------

TEST_F(TextViewTest, ClicksPlaceTheCaretAndSelectWordsAndLines)
{
    setText(QStringLiteral("hello world\nsecond line"));
    showView(*view);
    QWidget *area = view->viewport();

    QTest::mouseClick(area, Qt::LeftButton, {}, viewportPoint(*view, 3));
    EXPECT_EQ(view->selectedRange(), (TextRange{3, 0}));

    const QPoint inWorld = viewportPoint(*view, 8);
    QTest::mouseClick(area, Qt::LeftButton, {}, inWorld);
    // Clicks at one place build up: the double click selects "world", 5 characters from 6, and the
    // next click the whole line with its break, 12 characters from 0.
    QTest::mouseDClick(area, Qt::LeftButton, {}, inWorld);
    EXPECT_EQ(view->selectedRange(), (TextRange{6, 5}));
    QTest::mouseClick(area, Qt::LeftButton, {}, inWorld);
    EXPECT_EQ(view->selectedRange(), (TextRange{0, 12}));

    QTest::mouseClick(area, Qt::LeftButton, {}, viewportPoint(*view, 2));
    // Shift keeps the end set by the last click, 2, and moves the other to 15, across the line
    // break.
    QTest::mouseClick(area, Qt::LeftButton, Qt::ShiftModifier, viewportPoint(*view, 15));
    EXPECT_EQ(view->selectedRange(), (TextRange{2, 13}));

    // Dragging selects from the press to the pointer.
    QTest::mouseClick(area, Qt::LeftButton, {}, viewportPoint(*view, 20));
    QTest::mousePress(area, Qt::LeftButton, {}, viewportPoint(*view, 13));
    // The pointer moves backwards from 13 to 4, so the anchor becomes the end of the range: {4,
    // 9}.
    QTest::mouseMove(area, viewportPoint(*view, 4));
    QTest::mouseRelease(area, Qt::LeftButton, {}, viewportPoint(*view, 4));
    EXPECT_EQ(view->selectedRange(), (TextRange{4, 9}));
    EXPECT_EQ(view->selectedText(), QStringLiteral("o world\ns"));

    // Clicking beyond the end of a line puts the caret at its end.
    QPoint beyond = viewportPoint(*view, 0);
    // Keeps the height of the first line and moves to the right edge. The caret must stop at 11,
    // before the break, and not at 12, which is the start of the next line.
    beyond.setX(area->width() - 5);
    QTest::mouseClick(area, Qt::LeftButton, {}, beyond);
    EXPECT_EQ(view->selectedRange(), (TextRange{11, 0}));
}

TEST_F(TextViewTest, DraggingPastTheEdgeScrollsAndKeepsSelecting)
{
    QString text;
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("row %1\n").arg(i);
    setText(text);
    showView(*view);
    QWidget *area = view->viewport();
    QTest::mousePress(area, Qt::LeftButton, {}, viewportPoint(*view, 2));
    // The pointer moves just once and then stays 40 pixels below the view, so any further
    // scrolling cannot come from mouse events.
    QTest::mouseMove(area, QPoint(20, area->height() + 40));
    // Held past the edge, the view scrolls on its own timer.
    EXPECT_TRUE(QTest::qWaitFor([&] { return view->verticalScrollBar()->value() > 0; }, 30'000));
    // The wait above ends as soon as the view has scrolled; 30 seconds is merely the limit for a
    // slow machine.
    QTest::mouseRelease(area, Qt::LeftButton, {}, QPoint(20, area->height() + 40));
    EXPECT_GT(view->verticalScrollBar()->value(), 0);
    // The press at 2 stays the anchor while the other end follows the scrolling.
    EXPECT_EQ(view->selectedRange().location, 2);
    EXPECT_GT(view->selectedRange().end(), view->visibleCharacterRange().location);
}

// --- Clipboard --------------------------------------------------------------------------------------

TEST_F(TextViewTest, ClipboardKeysCopyCutAndPaste)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    setText(QStringLiteral("copy this text"));
    view->setSelectedRange(TextRange{5, 4});
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("this"));
    view->setSelectedRange(TextRange{storage.length(), 0});
    // The caret is at the end, so "this" is appended and the caret moves behind it.
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(storage.string(), QStringLiteral("copy this textthis"));
    EXPECT_EQ(view->selectedRange(), (TextRange{storage.length(), 0}));

    view->setSelectedRange(TextRange{0, 5});
    press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("copy "));
    EXPECT_EQ(storage.string(), QStringLiteral("this textthis"));
    // Cutting left the caret at 0, so pasting with the second set of keys puts "copy " back where
    // it was. The steps below do the same for copy and cut.
    press(Qt::Key_Insert, Qt::ShiftModifier);
    EXPECT_EQ(storage.string(), QStringLiteral("copy this textthis"));

    view->setSelectedRange(TextRange{0, 4});
    press(Qt::Key_Insert, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("copy"));
    press(Qt::Key_Delete, Qt::ShiftModifier);
    EXPECT_EQ(storage.string(), QStringLiteral(" this textthis"));

    // Several ranges copy as lines, and paste back one line each; line ends become "\n".
    view->setSelectedRanges({{1, 4}, {6, 4}});
    press(Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(clipboard->text(), QStringLiteral("this\ntext"));
    clipboard->setText(QStringLiteral("A\r\nB"));
    // The clipboard holds two lines and two ranges are still selected, so "A" replaces "this" and
    // "B" replaces "text".
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(storage.string(), QStringLiteral(" A B"
                                               "this"));
    view->setSelectedRange(TextRange{0, 0});
    // With a single caret the same clipboard goes in whole, its "\r\n" turned into one "\n".
    press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(storage.string(), QStringLiteral("A\nB A Bthis"));
}

// --- Drag and drop -------------------------------------------------------------------------------

TEST_F(TextViewTest, DroppedTextIsInsertedWhereItFallsAndSelected)
{
    setText(QStringLiteral("abcdef"));
    QMimeData mime;
    mime.setText(QStringLiteral("XY\r\nZ"));
    const QPoint at = viewportPoint(*view, 3);
    // Both events go straight to the viewport, without a real drag; the enter event comes first,
    // as a drag would send it, and must be accepted.
    QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(at), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view->viewport(), &drop);
    EXPECT_EQ(storage.string(), QStringLiteral("abcXY\nZdef"));
    // "\r\n" becomes one character, so the five dropped are four in the text: "XY\nZ" from 3.
    EXPECT_EQ(view->selectedRange(), (TextRange{3, 4}));
    // Move is offered as well, but the view must choose copy, so that the source is not told to
    // remove its text.
    EXPECT_EQ(drop.dropAction(), Qt::CopyAction);
    QCoreApplication::processEvents();
    view->undo();
    EXPECT_EQ(storage.string(), QStringLiteral("abcdef"));
}

// --- Input methods -------------------------------------------------------------------------------

TEST_F(TextViewTest, InputMethodsComposeAndCommit)
{
    setText(QStringLiteral("ab\ncd"));
    view->setSelectedRange(TextRange{4, 0});
    // The input method is told about the caret's line, not the whole text: offset 4 is position 1
    // in "cd", which starts at 3.
    EXPECT_EQ(view->inputMethodQuery(Qt::ImSurroundingText).toString(), QStringLiteral("cd"));
    EXPECT_EQ(view->inputMethodQuery(Qt::ImCursorPosition).toInt(), 1);
    const QRect caretBefore = view->inputMethodQuery(Qt::ImCursorRectangle).toRect();

    // Composed text is shown by the layout but not yet stored. The attribute puts the cursor after
    // both characters, so the reported caret moves right while the storage stays as it was.
    QInputMethodEvent compose(QStringLiteral("にほ"), {{QInputMethodEvent::Cursor, 2, 1, QVariant()}});
    QApplication::sendEvent(view.get(), &compose);
    EXPECT_EQ(storage.string(), QStringLiteral("ab\ncd"));
    EXPECT_EQ(view->textLayout()->preeditText(), QStringLiteral("にほ"));
    EXPECT_GT(view->inputMethodQuery(Qt::ImCursorRectangle).toRect().left(), caretBefore.left());

    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("日本"));
    // The two committed characters take the place of the composed ones and go in at 4, so the
    // caret ends at 6.
    QApplication::sendEvent(view.get(), &commit);
    EXPECT_EQ(storage.string(), QStringLiteral("ab\nc日本d"));
    EXPECT_EQ(view->selectedRange(), (TextRange{6, 0}));
    EXPECT_TRUE(view->textLayout()->preeditText().isEmpty());

    // A commit may replace text around the caret.
    QInputMethodEvent replace;
    // The start is counted from the caret: -1 with length 1 replaces the character just before it,
    // here "本".
    replace.setCommitString(QStringLiteral("語"), -1, 1);
    QApplication::sendEvent(view.get(), &replace);
    EXPECT_EQ(storage.string(), QStringLiteral("ab\nc日語d"));
    // Composed text counts as typing: one step.
    QCoreApplication::processEvents();
    // One undo must take back both the commit and the replacement that followed it.
    view->undo();
    EXPECT_EQ(storage.string(), QStringLiteral("ab\ncd"));
}

} // namespace
