/*
 * Checks the editor-facing find calls against tables of small texts: each row gives a text, a
 * query, option letters and a selection, and the test compares the ranges and the status wording
 * that come back. Ranges are a start and a length in UTF-16 units of the text passed in. The calls
 * return edits and marks as values and leave the text alone, so rows do not depend on one another.
 * An expression that cannot be compiled reads as no match, while one that runs too long gets its
 * own status.
 */
#include "Core/Find/BufferFind.h"
#include "Core/Find/FindEngine.h"
#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

#include <ostream>

namespace {

// "r" regular expression, "w" whole word, "c" match case, "a" wrap around, "s" in selection.
FindOptions options(const char *flags)
{
    // The aggregate is filled by position: match case, whole word, regular expression, wrap
    // around, in selection. Reordering the fields of FindOptions would silently change what the
    // letters switch on.
    const QByteArray set(flags);
    return FindOptions{set.contains('c'), set.contains('w'), set.contains('r'), set.contains('a'), set.contains('s')};
}

const QString tookTooLong = QStringLiteral("The search took too long and was stopped");
// Backtracks without end on a line of "a" that does not end where the expression wants it to.
const QString catastrophicText = QString(64, u'a') + u"b\n"_qs;
// The nested repeats can split the run of 64 "a" in exponentially many ways, and the "b" after it
// makes each split fail, so the time limit is what ends the search.
const QString catastrophicQuery = u"(a+)+$"_qs;

// One step of find next or previous; an empty found means a miss, which must also beep.
struct StepCase {
    QString text;
    QString query;
    const char *flags;
    TextRange selection;
    bool backwards;
    std::optional<TextRange> found;
    QString status;
};

// The status counts the whole text whatever part was searched; only a miss beeps.
TEST(BufferFind, FindNextSelectsAndCountsTheWholeText)
{
    // Forward steps start at the end of the selection and backward ones at its start: in "a a a",
    // going back from {4, 1} gives {2, 1}. With the caret at 5 the next "a" is reached only by
    // wrapping to 0; without "a" in the flags the status is "No matches" although the text holds
    // three. The emoji fills two units, which puts the "x" after it at 2. For "^" with the caret
    // at 0, the empty match under the caret is skipped and {2, 0} is found.
    const StepCase cases[] = {
        {u"a a a"_qs, u"a"_qs, "a", {5, 0}, false, TextRange{0, 1}, u"3 matches"_qs},
        {u"a a a"_qs, u"a"_qs, "", {5, 0}, false, std::nullopt, u"No matches"_qs},
        {u"a a a"_qs, u"a"_qs, "a", {0, 1}, true, TextRange{4, 1}, u"3 matches"_qs},
        {u"a a a"_qs, u"a"_qs, "", {0, 1}, true, std::nullopt, u"No matches"_qs},
        {u"a a a"_qs, u"a"_qs, "", {4, 1}, true, TextRange{2, 1}, u"3 matches"_qs},
        {u"one"_qs, u"ONE"_qs, "a", {0, 0}, false, TextRange{0, 3}, u"1 match"_qs},
        {u"one"_qs, u"ONE"_qs, "ac", {0, 0}, false, std::nullopt, u"No matches"_qs},
        // A match straddling the caret is passed over both ways.
        {u"xaby"_qs, u"ab"_qs, "a", {2, 0}, false, std::nullopt, u"No matches"_qs},
        {u"xaby"_qs, u"ab"_qs, "a", {2, 0}, true, TextRange{1, 2}, u"1 match"_qs},
        // In selection: only the selected "a a" is searched, from its start again.
        {u"a a a a"_qs, u"a"_qs, "as", {2, 3}, false, TextRange{2, 1}, u"4 matches"_qs},
        {u"a a a a"_qs, u"a"_qs, "as", {2, 3}, true, TextRange{4, 1}, u"4 matches"_qs},
        {u"a a a a"_qs, u"a"_qs, "s", {2, 3}, false, std::nullopt, u"No matches"_qs},
        // An empty selection does not hold the search in.
        {u"a a a a"_qs, u"a"_qs, "s", {3, 0}, false, TextRange{4, 1}, u"4 matches"_qs},
        {u"😀x😀x"_qs, u"x"_qs, "a", {0, 0}, false, TextRange{2, 1}, u"2 matches"_qs},
        {u"😀x😀x"_qs, u"😀"_qs, "a", {3, 0}, true, TextRange{0, 2}, u"2 matches"_qs},
        {u"a\nb\n"_qs, u"^"_qs, "ra", {0, 0}, false, TextRange{2, 0}, u"2 matches"_qs},
        {u"abc"_qs, u"("_qs, "ra", {0, 0}, false, std::nullopt, u"No matches"_qs},
        {catastrophicText, catastrophicQuery, "ra", {0, 0}, false, std::nullopt, tookTooLong},
    };
    for (const StepCase &testCase : cases) {
        // The text is cut to 20 units so that the long backtracking row stays readable in a
        // failure message.
        SCOPED_TRACE(testCase.text.left(20).toStdString() + " / " + testCase.query.toStdString() + " / "
                     + testCase.flags + (testCase.backwards ? " backwards" : ""));
        const BufferFind::Step step = BufferFind::findNext(testCase.text, testCase.selection, testCase.query,
                                                           options(testCase.flags), testCase.backwards);
        EXPECT_EQ(step.found, testCase.found);
        EXPECT_EQ(step.status, testCase.status);
        EXPECT_EQ(step.beeps, !testCase.found.has_value());
    }
}

TEST(BufferFind, MarkingAndCountingStopAtTheirCaps)
{
    // 25,000 copies exceed the cap of 20,000 marks. Copies are 3 units apart, so the last one
    // kept, number 19,999 from zero, starts at 59,997.
    const QString marked = QStringLiteral("ab ").repeated(25'000);
    const BufferFind::Marks marks = BufferFind::markAll(marked, u"ab"_qs, options(""));
    EXPECT_EQ(marks.ranges.size(), 20'000);
    EXPECT_EQ(marks.ranges.last(), TextRange(19'999 * 3, 2));
    EXPECT_EQ(marks.status, u"Marked 20000"_qs);
    // Counting has a higher cap of its own: 150,000 matches are reported as 100,000, with nothing
    // in the status to show that it stopped there.
    EXPECT_EQ(BufferFind::countMatches(QString(150'000, u'x'), u"x"_qs, options("")), u"100000 matches"_qs);

    // A query that does not compile gives zero in the usual wording rather than an error text.
    EXPECT_EQ(BufferFind::markAll(u"abc"_qs, u"["_qs, options("r")).status, u"Marked 0"_qs);
    EXPECT_EQ(BufferFind::countMatches(u"abc"_qs, u"["_qs, options("r")), u"0 matches"_qs);
    EXPECT_EQ(BufferFind::countMatches(u"a😀b"_qs, u"😀"_qs, options("")), u"1 match"_qs);

    const BufferFind::Marks slow = BufferFind::markAll(catastrophicText, catastrophicQuery, options("r"));
    EXPECT_TRUE(slow.ranges.isEmpty()) << "a partial list would look complete";
    EXPECT_EQ(slow.status, tookTooLong);
}

// The edits are compared as a whole list, so their order counts as well as their ranges and texts.
struct ReplaceCase {
    QString text;
    QString query;
    const char *flags;
    TextRange selection;
    QString replacement;
    QList<FindEdit> edits;
    QString status;
};

TEST(BufferFind, ReplaceAllReportsWhatItReplaced)
{
    // Edit ranges refer to the text before any replacement: in "a1b22" the second edit stays at
    // {3, 2} although "[1]" is two units longer than the "1" it replaces. "$1" is expanded for a
    // regular expression and kept literally for a plain query. The selection {1, 2} limits the
    // work only with "s"; without it, both "a" of "aa" are replaced. "x*" matches emptily at 0, 1
    // and 2 in "ab", the end of the text included. A search that times out yields no edits at all.
    const ReplaceCase cases[] = {
        {u"a1b22"_qs, u"(\\d+)"_qs, "r", {}, u"[$1]"_qs, {{{1, 1}, u"[1]"_qs}, {{3, 2}, u"[22]"_qs}},
         u"Replaced 2 occurrences"_qs},
        {u"a1b"_qs, u"1"_qs, "", {}, u"[$1]"_qs, {{{1, 1}, u"[$1]"_qs}}, u"Replaced 1 occurrence"_qs},
        {u"a1b"_qs, u"1"_qs, "", {}, u"\\"_qs, {{{1, 1}, u"\\"_qs}}, u"Replaced 1 occurrence"_qs},
        {u"aaaa"_qs, u"a"_qs, "s", {1, 2}, u"b"_qs, {{{1, 1}, u"b"_qs}, {{2, 1}, u"b"_qs}},
         u"Replaced 2 occurrences"_qs},
        {u"aa"_qs, u"a"_qs, "", {1, 1}, u"b"_qs, {{{0, 1}, u"b"_qs}, {{1, 1}, u"b"_qs}}, u"Replaced 2 occurrences"_qs},
        {u"x😀y😀"_qs, u"😀"_qs, "", {}, u"🙂!"_qs, {{{1, 2}, u"🙂!"_qs}, {{4, 2}, u"🙂!"_qs}},
         u"Replaced 2 occurrences"_qs},
        {u"Cat cat"_qs, u"cat"_qs, "c", {}, u"dog"_qs, {{{4, 3}, u"dog"_qs}}, u"Replaced 1 occurrence"_qs},
        {u"ab"_qs, u"x*"_qs, "r", {}, u"-"_qs, {{{0, 0}, u"-"_qs}, {{1, 0}, u"-"_qs}, {{2, 0}, u"-"_qs}},
         u"Replaced 3 occurrences"_qs},
        {u"abc"_qs, u"x"_qs, "", {}, u"y"_qs, {}, u"No matches"_qs},
        {u"abc"_qs, u"("_qs, "r", {}, u"y"_qs, {}, u"No matches"_qs},
        {catastrophicText, catastrophicQuery, "r", {}, u"y"_qs, {}, tookTooLong},
    };
    for (const ReplaceCase &testCase : cases) {
        SCOPED_TRACE(testCase.text.left(20).toStdString() + " / " + testCase.query.toStdString());
        const BufferFind::Replaced replaced = BufferFind::replaceAll(
            testCase.text, testCase.selection, testCase.query, options(testCase.flags), testCase.replacement);
        EXPECT_EQ(replaced.edits, testCase.edits);
        EXPECT_EQ(replaced.status, testCase.status);
    }
}

struct SelectionCase {
    QString text;
    QString query;
    const char *flags;
    TextRange selection;
    QString replacement;
    // The text that should go in, or nothing when the selection must be left as it is.
    std::optional<QString> with;
};

// Only a selection that is exactly one match is replaced.
TEST(BufferFind, ReplaceTakesTheSelectionOnlyWhenItIsAWholeMatch)
{
    // In "$2$1$" the groups 1 and 2 swap to "21" and the last "$", naming no group, stays. The
    // range {2, 5} runs past the end of the three-unit text and has to be refused. In the "w" row
    // the selected "b" would be a whole word by itself, so the check has to see the "a" before it.
    const SelectionCase cases[] = {
        {u"x x"_qs, u"x"_qs, "", {0, 1}, u"yy"_qs, u"yy"_qs},
        {u"X x"_qs, u"x"_qs, "", {0, 1}, u"yy"_qs, u"yy"_qs},
        {u"X x"_qs, u"x"_qs, "c", {0, 1}, u"yy"_qs, std::nullopt},
        {u"xa x"_qs, u"x"_qs, "", {0, 2}, u"yy"_qs, std::nullopt},
        {u"x x"_qs, u"x"_qs, "", {0, 0}, u"yy"_qs, std::nullopt},
        {u"x x"_qs, u"x"_qs, "", {2, 5}, u"yy"_qs, std::nullopt},
        {u"ab12"_qs, u"(\\d)(\\d)"_qs, "r", {2, 2}, u"$2$1$"_qs, u"21$"_qs},
        {u"ab12"_qs, u"(\\d)(\\d)"_qs, "", {2, 2}, u"$2"_qs, std::nullopt},
        {u"a😀"_qs, u"😀"_qs, "", {1, 2}, u"$0"_qs, u"$0"_qs},
        {u"a😀"_qs, u"."_qs, "r", {1, 2}, u"<$0>"_qs, u"<😀>"_qs},
        {u"ab ab"_qs, u"b"_qs, "w", {1, 1}, u"c"_qs, std::nullopt},
    };
    for (const SelectionCase &testCase : cases) {
        SCOPED_TRACE(testCase.text.toStdString() + " / " + testCase.query.toStdString() + " / " + testCase.flags);
        const std::optional<FindEdit> edit = BufferFind::replaceSelection(
            testCase.text, testCase.selection, testCase.query, options(testCase.flags), testCase.replacement);
        // This has to come first and be fatal: once both sides agree, a present edit guarantees
        // that testCase.with can be dereferenced below.
        ASSERT_EQ(edit.has_value(), testCase.with.has_value());
        if (edit) {
            EXPECT_EQ(edit->range, testCase.selection);
            EXPECT_EQ(edit->text, *testCase.with);
        }
    }
}

TEST(BufferFind, FindTakesOnlyAShortSelectionAsTheQuery)
{
    // An empty selection gives no query, and the length must stay below 200: 199 is taken, 200 is
    // not.
    EXPECT_FALSE(BufferFind::seedsQuery({4, 0}));
    EXPECT_TRUE(BufferFind::seedsQuery({4, 1}));
    EXPECT_TRUE(BufferFind::seedsQuery({0, 199}));
    EXPECT_FALSE(BufferFind::seedsQuery({0, 200}));
}

} // namespace
