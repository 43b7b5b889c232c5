/*
 * Tests matching, stepping and replacing on text held in memory, without files. Most tests walk a
 * table whose rows give a text, a query, options as a string of letters and the expected result.
 * Locations and lengths count UTF-16 units, so a character outside the basic plane takes two.
 * Results pass through ok, which records an error as a failure, while tests about errors look at
 * the returned value directly. Where writing out expected values would prove little, plain queries
 * are compared with their escaped expressions.
 */
#include "Core/Find/FindEngine.h"
#include "support/ValuePrinting.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <ostream>

namespace {

// "r" regular expression, "w" whole word, "c" match case, "a" wrap around.
FindOptions matchOptions(const char *flags)
{
    // FindOptions is filled by position: match case, whole word, regular expression, wrap around,
    // and a last option that stays false. The order of the letters does not matter, and an empty
    // string switches them all off.
    const QByteArray set(flags);
    return FindOptions{set.contains('c'), set.contains('w'), set.contains('r'), set.contains('a'), false};
}

// The value of a search that must not fail.
template<typename T>
T ok(const std::expected<T, FindError> &result)
{
    // The message is read only when there is an error, as error() may not be called on a result
    // that holds a value. After a failure the caller gets an empty T, which for an optional looks
    // like "no match", so this check is what tells the two apart.
    EXPECT_TRUE(result.has_value()) << (result ? std::string() : result.error().message.toStdString());
    return result.value_or(T{});
}

QList<TextRange> all(QStringView text, QStringView query, const char *flags)
{
    // The cap of 1000 lies far above the number of matches in the short texts used with this
    // helper.
    return ok(FindEngine::matches(text, query, matchOptions(flags), std::nullopt, 1000));
}

using Ranges = QList<TextRange>;

QString repeatedUnit(QStringView unit, qsizetype count)
{
    return unit.toString().repeated(count);
}

// One row of the matching table; flags takes the letters that matchOptions reads, and expected
// lists the matches in the order they occur.
struct MatchCase {
    QString text;
    QString query;
    const char *flags;
    QList<TextRange> expected;
};

// Texts as the buffer holds them: a file's CRLF breaks arrive as "\n"; a stray "\r" stays.
// 😀 (U+1F600, no letter), 𝐀 (U+1D400, a letter) and the Deseret pair 𐐀/𐐨 take two units each.
TEST(FindEngineMatching, QueriesMatchByTheOneRule)
{
    // "x*" on "axxb" gives an empty match before "a", then "xx", then empty ones before "b" and at
    // the end. "$" on "ab\ncd\n" matches before both breaks and at the very end. In "𝐀ab ab" the
    // first "ab" follows a letter and is no whole word, so the hit is at 5; after 😀 it is one. An
    // expression that does not compile gives an empty list here, not an error.
    const MatchCase cases[] = {
        {u"a.b axb"_qs, u"a.b"_qs, "", {{0, 3}}},
        {u"a.b axb"_qs, u"a.b"_qs, "r", {{0, 3}, {4, 3}}},
        {u"x(a+)y \\d 5"_qs, u"(a+)"_qs, "", {{1, 4}}},
        {u"x(a+)y \\d 5"_qs, u"\\d"_qs, "", {{7, 2}}},
        {u"a dog. dogma"_qs, u"cat|dog"_qs, "rw", {{2, 3}}},
        {u"a dog. dogma"_qs, u"cat|dog"_qs, "r", {{2, 3}, {7, 3}}},
        {u"xa.b a.b"_qs, u"a.b"_qs, "w", {{5, 3}}},
        {u"FOO foo"_qs, u"foo"_qs, "", {{0, 3}, {4, 3}}},
        {u"FOO foo"_qs, u"foo"_qs, "c", {{4, 3}}},
        {u"one\ntwo\nthree"_qs, u"^t"_qs, "r", {{4, 1}, {8, 1}}},
        {u"one\ntwo\nthree"_qs, u"o$"_qs, "r", {{6, 1}}},
        {u"ab\ncd\n"_qs, u"$"_qs, "r", {{2, 0}, {5, 0}, {6, 0}}},
        {u"a\r\nb"_qs, u"^b|a$"_qs, "r", {{0, 1}, {3, 1}}},
        {u"axxb"_qs, u"x*"_qs, "r", {{0, 0}, {1, 2}, {3, 0}, {4, 0}}},
        {u"x😀y 😀"_qs, u"😀"_qs, "", {{1, 2}, {5, 2}}},
        {u"😀"_qs, u"."_qs, "r", {{0, 2}}},
        {u"𝐀ab ab"_qs, u"ab"_qs, "w", {{5, 2}}},
        {u"😀ab ab"_qs, u"ab"_qs, "w", {{2, 2}, {5, 2}}},
        {u"𐐀𐐨"_qs, u"𐐨"_qs, "", {{0, 2}, {2, 2}}},
        {u"𐐀𐐨"_qs, u"𐐨"_qs, "c", {{2, 2}}},
        {u"a b"_qs, u"a.b"_qs, "r", {{0, 3}}},
        {u"a\nb"_qs, u"a.b"_qs, "r", {}},
        {u"a b"_qs, u"a b"_qs, "r", {{0, 3}}},
        {u"abc"_qs, u"("_qs, "r", {}},
        {u"abc"_qs, u""_qs, "r", {}},
    };
    for (const MatchCase &testCase : cases) {
        SCOPED_TRACE(testCase.text.toStdString() + " / " + testCase.query.toStdString() + " / " + testCase.flags);
        EXPECT_EQ(all(testCase.text, testCase.query, testCase.flags), testCase.expected);
    }
}

TEST(FindEngineMatching, EscapedTextMatchesItselfOnly)
{
    QString printable;
    // The 95 characters from space to "~", which include those with a special meaning in
    // expressions. One match over the full length shows that none of them was taken as syntax.
    for (char16_t unit = 0x20; unit < 0x7f; ++unit)
        printable += QChar(unit);
    EXPECT_EQ(all(printable, printable, ""), (Ranges{{0, printable.size()}}));
    EXPECT_EQ(all(printable, FindEngine::escapedPattern(printable), "rc"), (Ranges{{0, printable.size()}}));
    // Read as an expression, "a+b" would match "aab" and not the literal text at the start.
    EXPECT_EQ(all(u"a+b aab"_qs, u"a+b"_qs, ""), (Ranges{{0, 3}}));
}

// Plain queries may be looked for without the expression engine; whatever the text, they must
// find what the same query escaped into an expression finds.
TEST(FindEngineMatching, PlainTextFindsWhatItsEscapedExpressionFinds)
{
    // These texts hold characters where ignoring case is tricky: "ß" beside "ss", the Kelvin sign
    // beside "k", and Deseret letters that take two units.
    const QString texts[] = {
        u"Strasse and STRASSE, stRasse."_qs,
        u"Straße STRASSE strasse"_qs,
        u"kilo KILO \u212Ailo"_qs,
        u"x😀y 😀 a.b A.B"_qs,
        u"𐐀𐐨 one\ntwo"_qs,
    };
    const QString queries[] = {u"strasse"_qs, u"KILO"_qs, u"ss"_qs, u"a.b"_qs, u"😀"_qs, u"𐐨"_qs, u"e\nt"_qs, u"ß"_qs};
    for (const QString &text : texts) {
        for (const QString &query : queries) {
            for (const char *flags : {"", "c"}) {
                SCOPED_TRACE(text.toStdString() + " / " + query.toStdString() + " / " + flags);
                // An empty flags string has its terminating zero as first character, so "" pairs
                // with "r" and "c" with "rc". Both sides thus treat case alike and differ only in
                // whether the query is an expression.
                EXPECT_EQ(all(text, query, flags),
                          all(text, FindEngine::escapedPattern(query), flags[0] ? "rc" : "r"));
            }
        }
    }
}

TEST(FindEngineMatching, AnInvalidExpressionFindsNothingAndSaysWhy)
{
    const auto compiled = FindPattern::compile(u"(abc"_qs, matchOptions("r"));
    ASSERT_FALSE(compiled.has_value());
    EXPECT_EQ(compiled.error().code, FindError::Code::invalidExpression);
    // The pattern has four characters, and the fault shows at its end. Positions in the message
    // count from 1, which makes that character 5.
    EXPECT_EQ(compiled.error().message, u"Invalid regular expression: unbalanced parenthesis at character 5"_qs);
    // The same text is fine as a plain query. An empty expression compiles too and reports itself
    // through isEmpty, so callers must check for that apart from errors.
    EXPECT_TRUE(FindPattern::compile(u"(abc"_qs, matchOptions("")).has_value());
    EXPECT_TRUE(FindPattern::compile(u""_qs, matchOptions("r"))->isEmpty());
}

// A range without a value stands for the whole text; limit is the highest number of matches
// wanted.
struct RangeCase {
    std::optional<TextRange> range;
    qsizetype limit;
    QList<TextRange> expected;
};

TEST(FindEngineMatching, RangesAndLimits)
{
    const QString text = u"foo foobar foo"_qs;
    // The text is 14 units long. A limit of 0 still gives one match, the same as 1. The range from
    // 1 cuts into the first "foo", so that one is left out. Ranges that reach past the end or
    // start below 0 give an empty list and no error.
    const RangeCase cases[] = {
        {std::nullopt, 0, {{0, 3}}},
        {std::nullopt, 1, {{0, 3}}},
        {std::nullopt, 2, {{0, 3}, {4, 3}}},
        {std::nullopt, 100, {{0, 3}, {4, 3}, {11, 3}}},
        {TextRange{1, 13}, 100, {{4, 3}, {11, 3}}},
        {TextRange{0, 15}, 100, {}},
        {TextRange{-1, 3}, 100, {}},
        {TextRange{14, 0}, 100, {}},
    };
    for (const RangeCase &testCase : cases) {
        SCOPED_TRACE(testCase.limit);
        EXPECT_EQ(ok(FindEngine::matches(text, u"foo"_qs, matchOptions(""), testCase.range, testCase.limit)),
                  testCase.expected);
    }
}

// Look-arounds and boundaries see past the range; "^" does not take the range's start for a line's.
TEST(FindEngineMatching, RangeEdgesAreNeitherAnchorsNorBoundaries)
{
    const QString text = u"foobar\nbar"_qs;
    // Covers "bar\nbar", the text from 3 to its end. The first "bar" follows an "o", so it neither
    // starts a line nor follows a word boundary, and the first two patterns find just the one at
    // 7. The look-behind can see that "o" outside the range and matches at 3.
    const TextRange tail{3, 7};
    EXPECT_EQ(ok(FindEngine::matches(text, u"^bar"_qs, matchOptions("r"), tail, 100)), (Ranges{{7, 3}}));
    EXPECT_EQ(ok(FindEngine::matches(text, u"\\bbar"_qs, matchOptions("r"), tail, 100)), (Ranges{{7, 3}}));
    EXPECT_EQ(ok(FindEngine::matches(text, u"(?<=o)bar"_qs, matchOptions("r"), tail, 100)), (Ranges{{3, 3}}));
}

TEST(FindEngineMatching, ListsStopAtTheCallersCap)
{
    // Holds 25000 matches against a cap of 20000. The longer text has 150000, tried with a cap
    // below and one above that number, so a smaller limit inside the engine would show.
    const QString marked = repeatedUnit(u"a ", 25000);
    const QString counted = repeatedUnit(u"a ", 150000);
    EXPECT_EQ(ok(FindEngine::matches(marked, u"a"_qs, matchOptions(""), std::nullopt, 20000)).size(), 20000);
    EXPECT_EQ(ok(FindEngine::matches(counted, u"a"_qs, matchOptions(""), std::nullopt, 100000)).size(), 100000);
    EXPECT_EQ(ok(FindEngine::matches(counted, u"a"_qs, matchOptions(""), std::nullopt, 200000)).size(), 150000);
}

// One row for stepping backwards: the search looks before location, and within searchRange if one
// is given.
struct PreviousCase {
    qsizetype location;
    const char *flags;
    std::optional<TextRange> searchRange;
    std::optional<TextRange> expected;
};

TEST(FindEngineMatching, FindPreviousWrapsToTheEnd)
{
    const QString text = u"foo foo"_qs;
    // A match counts as before the location only if it ends there or earlier: from 5, the "foo" at
    // 4 reaches to 7 and is passed over for the one at 0. From 2 not even the first fits, so the
    // search wraps to the last. With the range from 1 to 7, the first "foo" is cut and wrapping
    // comes back to the one at 4.
    const PreviousCase cases[] = {
        {7, "", std::nullopt, TextRange{4, 3}},
        {4, "", std::nullopt, TextRange{0, 3}},
        {5, "", std::nullopt, TextRange{0, 3}},
        {0, "a", std::nullopt, TextRange{4, 3}},
        {0, "", std::nullopt, std::nullopt},
        {2, "a", std::nullopt, TextRange{4, 3}},
        {7, "", TextRange{1, 6}, TextRange{4, 3}},
        {4, "a", TextRange{1, 6}, TextRange{4, 3}},
        {4, "", TextRange{1, 6}, std::nullopt},
    };
    for (const PreviousCase &testCase : cases) {
        SCOPED_TRACE(testCase.location);
        EXPECT_EQ(ok(FindEngine::findPrevious(text, u"foo"_qs, matchOptions(testCase.flags), testCase.location,
                                              testCase.searchRange)),
                  testCase.expected);
    }
}

// An empty match at the starting point is not before it, so "^" steps back a line at a time.
TEST(FindEngineMatching, FindPreviousMovesOnFromEmptyMatches)
{
    const QString text = u"a\n😀\nc"_qs;
    // Lines start at 0, 2 and 5, as 😀 takes the units 2 and 3. Stepping back from 5 gives 2, then
    // 0, then wraps to 5; without skipping the match at the location itself, the search would stay
    // where it is.
    const std::pair<qsizetype, std::optional<TextRange>> cases[] = {
        {5, TextRange{2, 0}},
        {2, TextRange{0, 0}},
        {0, TextRange{5, 0}},
        {1, TextRange{0, 0}},
    };
    for (const auto &[location, expected] : cases) {
        SCOPED_TRACE(location);
        EXPECT_EQ(ok(FindEngine::findPrevious(text, u"^"_qs, matchOptions("ra"), location, std::nullopt)), expected);
    }
}

TEST(FindEngineMatching, FindPreviousGivesTheLastMatchHoweverManyPrecedeIt)
{
    const QString text = repeatedUnit(u"a ", 150000);
    // The text is 300000 units long and the last "a" is the one before the final space, at 299998.
    // A search that gave up after a fixed number of matches would return an earlier one.
    EXPECT_EQ(ok(FindEngine::findPrevious(text, u"a"_qs, matchOptions(""), text.size(), std::nullopt)), (TextRange{299998, 1}));
}

// One row for stepping forwards; the search goes on from the end of selection, which has length 0
// for a bare cursor.
struct NextCase {
    QString text;
    QString query;
    const char *flags;
    TextRange selection;
    std::optional<TextRange> searchRange;
    std::optional<TextRange> expected;
};

TEST(FindEngineMatching, FindNextWrapsAndMovesOnFromEmptyMatches)
{
    // In "xaby" the match runs from 1 to 3 across the start at 2: the first pass begins too late
    // for it and the wrapped pass ends too early. An empty match at the cursor is skipped, so "^"
    // moves from 2 to 4. Past 😀 the next empty match is at 2, never between its two units. In "ab"
    // the only line start is the cursor's own, so even wrapping finds nothing; "ab\n" is the same,
    // as "^" does not match after a break that ends the text.
    const NextCase cases[] = {
        {u"a a a"_qs, u"a"_qs, "a", {5, 0}, std::nullopt, TextRange{0, 1}},
        {u"a a a"_qs, u"a"_qs, "", {5, 0}, std::nullopt, std::nullopt},
        {u"a a a"_qs, u"a"_qs, "a", {0, 1}, std::nullopt, TextRange{2, 1}},
        {u"a a a"_qs, u"a"_qs, "a", {2, 1}, TextRange{0, 3}, TextRange{0, 1}},
        // A match across the starting point is found by neither pass.
        {u"xaby"_qs, u"ab"_qs, "a", {2, 0}, std::nullopt, std::nullopt},
        {u"a\nb\nc"_qs, u"^"_qs, "ra", {2, 0}, std::nullopt, TextRange{4, 0}},
        {u"a\nb\nc"_qs, u"^"_qs, "ra", {4, 0}, std::nullopt, TextRange{0, 0}},
        {u"ab"_qs, u"x*"_qs, "r", {0, 0}, std::nullopt, TextRange{1, 0}},
        {u"😀a"_qs, u"x*"_qs, "r", {0, 0}, std::nullopt, TextRange{2, 0}},
        {u"ab"_qs, u"^"_qs, "ra", {0, 0}, std::nullopt, std::nullopt},
        {u"ab\n"_qs, u"^"_qs, "ra", {0, 0}, std::nullopt, std::nullopt},
        {u"a😀b😀"_qs, u"😀"_qs, "a", {1, 2}, std::nullopt, TextRange{4, 2}},
        {u"a😀b😀"_qs, u"😀"_qs, "a", {4, 2}, std::nullopt, TextRange{1, 2}},
        {u"abc"_qs, u"("_qs, "ra", {0, 0}, std::nullopt, std::nullopt},
    };
    for (const NextCase &testCase : cases) {
        SCOPED_TRACE(testCase.text.toStdString() + " / " + testCase.query.toStdString() + " from "
                     + std::to_string(testCase.selection.location));
        EXPECT_EQ(ok(FindEngine::findNext(testCase.text, testCase.query, matchOptions(testCase.flags),
                                          testCase.selection, testCase.searchRange)),
                  testCase.expected);
    }
}

TEST(FindEngineMatching, AnExactMatchMustCoverTheSelection)
{
    const QString text = u"a1b22 xa"_qs;
    const auto digits = FindPattern::compile(u"(\\d)(\\d)?"_qs, matchOptions("r"));
    ASSERT_TRUE(digits.has_value());
    // Entry 0 is the whole match and the groups follow. For the single digit at 1 the optional
    // second group takes no part, which is shown as location -1 and length 0.
    EXPECT_EQ(ok(FindEngine::exactMatch(text, *digits, {3, 2})),
              (FindMatch{{TextRange{3, 2}, TextRange{3, 1}, TextRange{4, 1}}}));
    EXPECT_EQ(ok(FindEngine::exactMatch(text, *digits, {1, 1})),
              (FindMatch{{TextRange{1, 1}, TextRange{1, 1}, TextRange{-1, 0}}}));
    // "1b" is refused because the match covers just the "1". An empty selection and one that runs
    // past the end of the text give no match and no error.
    EXPECT_EQ(ok(FindEngine::exactMatch(text, *digits, {1, 2})), std::nullopt);
    EXPECT_EQ(ok(FindEngine::exactMatch(text, *digits, {3, 0})), std::nullopt);
    EXPECT_EQ(ok(FindEngine::exactMatch(text, *digits, {7, 5})), std::nullopt);
}

struct TemplateCase {
    QString replacementTemplate;
    QString expected;
};

TEST(FindEngineMatching, TemplatesExpandGroupsAndEscapes)
{
    const QString text = u"hello world"_qs;
    // Built by hand: the whole text, "hello", "world" and a third group that took no part.
    const FindMatch match{{TextRange{0, 11}, TextRange{0, 5}, TextRange{6, 5}, TextRange{-1, 0}}};
    // A group that took no part or does not exist expands to nothing. "$10" is group 1 followed by
    // "0", because there is no group 10. A backslash gives the next character as it is, so "\n"
    // becomes "n" and not a line break, and a backslash at the end stays. "${1}" is not a
    // reference and remains as typed.
    const TemplateCase cases[] = {
        {u"$2 $1"_qs, u"world hello"_qs},
        {u"[$0]"_qs, u"[hello world]"_qs},
        {u"$3|"_qs, u"|"_qs},
        {u"$9"_qs, u""_qs},
        {u"$10"_qs, u"hello0"_qs},
        {u"$"_qs, u"$"_qs},
        {u"a$b$"_qs, u"a$b$"_qs},
        {u"${1}"_qs, u"${1}"_qs},
        {u"$$1"_qs, u"$hello"_qs},
        {u"\\$1"_qs, u"$1"_qs},
        {u"\\\\$1"_qs, u"\\hello"_qs},
        {u"\\n\\"_qs, u"n\\"_qs},
        {u"😀$1😀"_qs, u"😀hello😀"_qs},
    };
    for (const TemplateCase &testCase : cases) {
        SCOPED_TRACE(testCase.replacementTemplate.toStdString());
        EXPECT_EQ(FindEngine::expandTemplate(testCase.replacementTemplate, text, match), testCase.expected);
    }
    // Mixes a group reference, a backslash and a trailing backslash; escaping has to cancel each
    // so that the text comes back unchanged.
    const QString literal = u"a$1\\b$\\"_qs;
    EXPECT_EQ(FindEngine::expandTemplate(FindEngine::escapedTemplate(literal), text, match), literal);
}

// One row for replacing: expected holds the new text and the number of replacements made.
struct ReplacementCase {
    QString text;
    QString query;
    const char *flags;
    std::optional<TextRange> range;
    QString replacement;
    FindReplacement expected;
};

TEST(FindEngineMatching, ReplaceAllUsesTemplatesOnlyForExpressions)
{
    // With a plain query "$1" is inserted as typed. With twelve groups "$12" means group 12, which
    // is "l", and then "$1" adds "a". The range from 1 to 5 leaves the first "x" alone. Empty
    // matches are replaced too, so "x*" on "ab" gives three dashes. An expression that does not
    // compile returns the text unchanged with a count of 0.
    const ReplacementCase cases[] = {
        {u"a1b22"_qs, u"(\\d+)"_qs, "r", std::nullopt, u"[$1]"_qs, {u"a[1]b[22]"_qs, 2}},
        {u"a1b"_qs, u"1"_qs, "", std::nullopt, u"[$1]"_qs, {u"a[$1]b"_qs, 1}},
        {u"abcdefghijkl"_qs, u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)(l)"_qs, "r", std::nullopt, u"$12$1"_qs, {u"la"_qs, 1}},
        {u"x x x"_qs, u"x"_qs, "", TextRange{1, 4}, u"😀"_qs, {u"x 😀 😀"_qs, 2}},
        {u"ab"_qs, u"x*"_qs, "r", std::nullopt, u"-"_qs, {u"-a-b-"_qs, 3}},
        {u"abc"_qs, u"("_qs, "r", std::nullopt, u"-"_qs, {u"abc"_qs, 0}},
        {u"abc"_qs, u"z"_qs, "", std::nullopt, u"-"_qs, {u"abc"_qs, 0}},
    };
    for (const ReplacementCase &testCase : cases) {
        SCOPED_TRACE(testCase.text.toStdString() + " / " + testCase.query.toStdString());
        EXPECT_EQ(ok(FindEngine::replaceAll(testCase.text, testCase.query, matchOptions(testCase.flags), testCase.range,
                                            testCase.replacement)),
                  testCase.expected);
    }
}

// Nested repetition that fails at the line's end backtracks without end; every operation gives
// up after the budget with an answer of its own, never an empty list that says "no matches".
TEST(FindEngineMatching, ACatastrophicPatternEndsWithTookTooLong)
{
    // The "b" keeps "$" from matching after the run of "a". The nested repetition can split 64
    // letters in 2 to the power of 63 ways, and each would be tried before giving up.
    const QString text = repeatedUnit(u"a", 64) + u"b\n"_qs;
    const QString query = u"(a+)+$"_qs;
    // Ten times the budget leaves room for a slow machine and still catches a search that runs on.
    // The comparison with elapsed(), which counts milliseconds, needs the budget to be in
    // milliseconds too.
    const auto slowest = FindEngine::matchTimeBudget * 10;
    QElapsedTimer timer;
    timer.start();
    const FindEngine::RangeList listed = FindEngine::matches(text, query, matchOptions("r"), std::nullopt, 100);
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().code, FindError::Code::tookTooLong);
    EXPECT_LT(timer.elapsed(), slowest.count());

    // Nothing lies before 0, so the time runs out in the wrapped pass, and the error must come
    // through from there as well.
    const FindEngine::FoundRange previous = FindEngine::findPrevious(text, query, matchOptions("ra"), 0, std::nullopt);
    ASSERT_FALSE(previous.has_value());
    EXPECT_EQ(previous.error().code, FindError::Code::tookTooLong);
    const FindEngine::FoundRange next = FindEngine::findNext(text, query, matchOptions("ra"), {0, 0}, std::nullopt);
    ASSERT_FALSE(next.has_value());
    EXPECT_EQ(next.error().code, FindError::Code::tookTooLong);
}

// A repetition that must remember every step to backtrack outgrows the engine's stack on a
// long line; that is its own answer, not "no matches" and not "took too long".
TEST(FindEngineMatching, AnExpressionThatOutgrowsItsStackSaysSo)
{
    // Four million units without a single "c", so the repetition runs through the whole text
    // before it fails, saving a place to go back to at each step.
    const QString text = repeatedUnit(u"ab", 2'000'000);
    const FindEngine::RangeList listed = FindEngine::matches(text, u"(a|b)*c"_qs, matchOptions("r"), std::nullopt, 10);
    ASSERT_FALSE(listed.has_value());
    EXPECT_EQ(listed.error().code, FindError::Code::tooComplex);
}

} // namespace
