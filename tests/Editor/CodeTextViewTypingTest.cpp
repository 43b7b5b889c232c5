#include "Editor/CodeTextView.h"

#include "Core/Documents/EditorDocument.h"

#include "EditingCase.h"

#include <QInputMethodEvent>
#include <QTest>

#include <gtest/gtest.h>

// Typing is driven through the view's own key handling (and input-method events), as a person
// types, so that the keys reach the rules by the same road.

namespace {

void autoClosing(bool on, TestSession &session)
{
    session.view->setAutoClosesBrackets(on);
}

TEST(CodeTextViewTypingTest, BracketsAndQuotesArePaired)
{
    const std::initializer_list<EditingCase> rows = {
        {"|", "(|)", "Typing"},
        {"|x", "(|x", "Typing"},
        {"| ", "(|) ", "Typing"},
        {"|>", "(|)>", "Typing"},
        {"a|.b", "a[|].b", "Typing"},
        {"‹abc›", "\"‹abc›\"", "Typing"},
        {"x‹😀›y", "x`‹😀›`y", "Typing"},
        // The end of a line is closing context, so a word's apostrophe comes with a closer.
        {"word|\nx", "word'|'\nx", "Typing"},
        {"|\n|", "{|}\n{|}", "Typing"},
    };
    const char *typed[] = {"(", "(", "(", "(", "[", "\"", "`", "'", "{"};
    size_t i = 0;
    for (const EditingCase &row : rows) {
        expectEditingCase(row, typing(typed[i]));
        expectEditingCase(row, committing(typed[i++]));
    }
}

TEST(CodeTextViewTypingTest, TypingACloserStepsOverTheSameCloser)
{
    expectEditingCases(
        {
            {"(|)", "()|", nullptr},
            {"f(x|)\ng(|)", "f(x)|\ng()|", nullptr},
            // Beside a caret that has nothing to step over, the closer is typed there.
            {"(|)\n|", "()|\n)|", "Typing"},
            // A closer that carries a combining mark is another character.
            {"|)\u0301", ")|)\u0301", "Typing"},
        },
        typing(")"));
    // A quote is first a closer: in front of the same quote it steps over.
    expectEditingCases({{"\"|\"", "\"\"|", nullptr}}, typing("\""));
    expectEditingCases({{"'|'", "''|", nullptr}}, typing("'"));
    const auto withoutClosing = [](TestSession &session) { autoClosing(false, session); };
    expectEditingCases({{"|", "(|", "Typing"}}, typing("("), withoutClosing);
    expectEditingCases({{"(|)", "()|)", "Typing"}}, typing(")"), withoutClosing);
}

TEST(CodeTextViewTypingTest, OverwriteModeReplacesWholeCharacters)
{
    const auto overwriting = [](TestSession &session) { session.buffer.setOverwriteMode(true); };
    expectEditingCases(
        {
            {"|abc", "x|bc", "Typing"},
            {"ab|", "abx|", "Typing"},
            {"a|\nb", "ax|\nb", "Typing"},
            {"|e\u0301x", "x|x", "Typing"},
            {"|😀y", "x|y", "Typing"},
            {"|a\n|b", "x|\nx|", "Typing"},
            {"‹ab›c", "x|c", "Typing"},
        },
        typing("x"), overwriting);
    expectEditingCases({{"|abc", "x|bc", "Typing"}}, committing("x"), overwriting);
    // Return is never typed over the line.
    expectEditingCases({{"a|bc", "a\n|bc", "Typing"}}, pressing(Qt::Key_Return), overwriting);
    // At a line's end the rules of ordinary typing hold.
    expectEditingCases({{"a|\nb", "a(|)\nb", "Typing"}}, typing("("), overwriting);
}

TEST(CodeTextViewTypingTest, ReturnIndentsLikeTheLineAndDeeperAfterAnOpener)
{
    expectEditingCases(
        {
            {"  if x {|}", "  if x {\n      |\n  }", "Typing"},
            {"def f():|", "def f():\n    |", "Typing"},
            {"    x = 1|", "    x = 1\n    |", "Typing"},
            {"  |  x", "  \n    |  x", "Typing"},
            {"\tf(|)", "\tf(\n\t    |\n\t)", "Typing"},
            {"x: |", "x: \n    |", "Typing"},
            {"a {|}\nb|", "a {\n    |\n}\nb\n|", "Typing"},
            {"  ‹ab›", "  \n  |", "Typing"},
        },
        pressing(Qt::Key_Return));
    expectEditingCases({{"  if x {|}", "  if x {\n  \t|\n  }", "Typing"}}, pressing(Qt::Key_Return),
                       [](TestSession &session) { session.view->setUsesSpacesForTabs(false); });
    expectEditingCases({{"  a {|", "  a {\n|", "Typing"}}, pressing(Qt::Key_Return),
                       [](TestSession &session) { session.view->setAutoIndents(false); });
}

TEST(CodeTextViewTypingTest, TabAndShiftTab)
{
    expectEditingCases(
        {
            {"ab|", "ab  |", "Typing"},
            {"abcd|", "abcd    |", "Typing"},
            {"\t|", "\t   |", "Typing"},
            {"a|\nabc|", "a   |\nabc |", "Typing"},
            {"a‹b›c", "‹    abc›", "Indent"},
            {"‹a\nb›", "‹    a\n    b›", "Indent"},
            // One whole last line is replaced like any selection.
            {"x\n‹abc›", "x\n    |", "Typing"},
        },
        pressing(Qt::Key_Tab));
    expectEditingCases({{"a|", "a\t|", "Typing"}}, pressing(Qt::Key_Tab),
                       [](TestSession &session) { session.view->setUsesSpacesForTabs(false); });
    expectEditingCases({{"    a|", "‹a›", "Outdent"}, {"|x", "|x", nullptr}},
                       pressing(Qt::Key_Backtab, Qt::ShiftModifier));
}

TEST(CodeTextViewTypingTest, BackspaceDeletesPairsSoftTabsAndWholeCodePoints)
{
    const std::initializer_list<EditingCase> rows = {
        {"        |", "    |", "Typing"},
        {"ab  |", "ab |", "Typing"},
        {"  |", " |", "Typing"},
        {"(|)", "|", "Typing"},
        {"x[|]", "x|", "Typing"},
        {"😀|", "|", "Typing"},
        {"(|)\n    |", "|\n|", "Typing"},
        {"a‹bc›", "a|", "Typing"},
        {"|x", "|x", nullptr},
    };
    expectEditingCases(rows, pressing(Qt::Key_Backspace));
    // Pairs go together whether or not typing closes them.
    expectEditingCases({{"(|)", "|", "Typing"}}, pressing(Qt::Key_Backspace),
                       [](TestSession &session) { autoClosing(false, session); });
    expectEditingCases({{"        |", "       |", "Typing"}}, pressing(Qt::Key_Backspace),
                       [](TestSession &session) { session.view->setUsesSpacesForTabs(false); });
}

TEST(CodeTextViewTypingTest, VirtualSpaceIsFilledBeforeTextAndWalkedBackByBackspace)
{
    const auto threeColumnsOut = [](TestSession &session) { session.view->setVirtualColumns(3); };
    expectEditingCases({{"ab|", "ab   x|", "Typing"}}, typing("x"), threeColumnsOut);
    expectEditingCases({{"ab|", "ab   (|)", "Typing"}}, typing("("), threeColumnsOut);
    expectEditingCases({{"ab|", "ab   x|", "Typing"}}, committing("x"), threeColumnsOut);
    // Return leaves virtual space without filling it.
    expectEditingCases({{"ab|", "ab\n|", "Typing"}}, pressing(Qt::Key_Return), threeColumnsOut);

    TestSession session(QStringLiteral("ab"));
    session.view->setSelectedRange(TextRange{2, 0});
    session.view->setVirtualColumns(2);
    QTest::keyClick(session.view, Qt::Key_Backspace);
    EXPECT_EQ(session.view->virtualColumns(), 1);
    EXPECT_EQ(session.caretUpdates, 1);
    EXPECT_EQ(session.storage.string(), QStringLiteral("ab"));
    EXPECT_FALSE(session.undoManager.canUndo());

    // What an input method composes shows where the caret is drawn.
    session.view->setVirtualColumns(2);
    QInputMethodEvent compose(QStringLiteral("に"), {});
    QCoreApplication::sendEvent(session.view, &compose);
    EXPECT_EQ(session.storage.string(), QStringLiteral("ab  "));
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral("に"));
    QCoreApplication::sendEvent(session.view, &commit);
    EXPECT_EQ(MarkedText::format(session.storage.string(), session.view->selectedRanges()), QStringLiteral("ab  に|"));
}

TEST(CodeTextViewTypingTest, ColumnSelectionTypesAndDeletesInEveryRow)
{
    const auto rows = [](std::initializer_list<TextRange> ranges) {
        return [=](TestSession &session) { session.view->setColumnRanges(QList<TextRange>(ranges)); };
    };
    expectEditingCases({{"a|b\ncd\nef", "ax|b\ncx|d\nex|f", "Column Typing"}}, typing("x"),
                       rows({{1, 0}, {4, 0}, {7, 0}}));
    expectEditingCases({{"a‹b›c\nd‹e›f", "ax|c\ndx|f", "Column Typing"}}, typing("x"), rows({{1, 1}, {5, 1}}));
    expectEditingCases({{"ab|\ncd", "a|\nc|", "Column Delete"}}, pressing(Qt::Key_Backspace), rows({{2, 0}, {5, 0}}));
    // A row at the start of its line keeps its line break; the others still lose a character.
    expectEditingCases({{"|ab\ncd", "ab\n|d", "Column Delete"}}, pressing(Qt::Key_Backspace), rows({{0, 0}, {4, 0}}));
    // With nothing to delete in any row, Backspace is the ordinary one.
    expectEditingCases({{"ab\n|cd", "ab|cd", "Typing"}}, pressing(Qt::Key_Backspace), rows({{0, 0}, {3, 0}}));
    // A line break typed into a column selection is ordinary typing, and Return ends the columns.
    expectEditingCases({{"a|b\ncd", "a\n|b\ncd", "Typing"}}, pressing(Qt::Key_Return), rows({{1, 0}, {4, 0}}));

    TestSession session(QStringLiteral("ab\ncd"));
    session.view->setColumnRanges({TextRange{1, 0}, TextRange{4, 0}});
    QTest::keyClicks(session.view, QStringLiteral("xy"));
    EXPECT_EQ(session.storage.string(), QStringLiteral("axyb\ncxyd"));
    EXPECT_EQ(session.view->columnRanges(), (QList<TextRange>{{3, 0}, {8, 0}}));
    QTest::keyClick(session.view, Qt::Key_Return);
    EXPECT_TRUE(session.view->columnRanges().isEmpty());
}

TEST(CodeTextViewTypingTest, ReadOnlyViewTypesNothing)
{
    const auto readOnly = [](TestSession &session) { session.view->setEditable(false); };
    expectEditingCases({{"(|)", "(|)", nullptr}}, pressing(Qt::Key_Backspace), readOnly);
    expectEditingCases({{"  x {|}", "  x {|}", nullptr}}, pressing(Qt::Key_Return), readOnly);
    expectEditingCases({{"a|", "a|", nullptr}}, pressing(Qt::Key_Tab), readOnly);
    expectEditingCases({{"|", "|", nullptr}}, typing("("), readOnly);
}

} // namespace
