/*
 * Checks the Markdown reader for agent replies in two ways. A table pairs inputs with the compact
 * form of their blocks, and smaller tests cover list markers, table cells, depth limits and the
 * splitting into user-perceived characters. The stream tests then feed growing text to one reader
 * object and demand, after every step, the same blocks as a fresh reading of the whole text so
 * far. The table serves both parts: its inputs, joined, are also the streamed text, so a new case
 * there widens the stream tests as well.
 */
#include "AgentMarkdownForm.h"
#include "../Preview/PreviewTestValues.h"

#include "Core/Agent/AgentCharacters.h"
#include "Core/Agent/AgentMarkdown.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <random>

namespace {

struct MarkdownReading {
    // Read up to the terminating zero, so a case with a zero character can't go in the table and
    // has its own test.
    const char16_t *input;
    const char16_t *expected;
};

QString readMarkdown(const QString &text)
{
    // Splits at line feeds alone, which leaves a carriage return in its line. Reading starts at
    // depth 0, and nesting stops at four levels: the fifth mark of ">>>>> x" stays as text in
    // "Q[Q[Q[Q[P[> x]]]]]".
    return AgentMarkdownForm::nodes(AgentMarkdown::blocks(text.split(u'\n'), 0));
}

// Each input read as a whole reply, against the compact form of the blocks it gives.
const MarkdownReading markdownReadings[] = {
    // Nothing to read.
    {u"", u""},
    {u"\n  \n\t", u""},
    // Headings: the marks need a blank after them; closing marks stay.
    {u"#word", u"P[#word]"},
    {u"####### word", u"P[####### word]"},
    {u"#", u"H1[]"},
    {u"## word ##", u"H2[word ##]"},
    {u"   ### word", u"H3[word]"},
    {u"# *a* `b`", u"H1[*a*| |`b`]"},
    // No setext headings and no indented code.
    {u"Title\n=====", u"P[Title =====]"},
    {u"    indented", u"P[indented]"},
    // Fences.
    {u"```swift\nlet x\n  let y", u"C:swift[let x⏎  let y]"},
    {u"````swift\ncode\n``` dropped\nafter", u"C:`swift[code] P[after]"},
    {u"```\na\n~~~\nb", u"C[a⏎~~~⏎b]"},
    {u"~~~\n~~~", u"C[]"},
    // Rules against spaced marks.
    {u"---", u"R"},
    {u"***", u"R"},
    {u"___", u"R"},
    {u"- - -", u"L-[(- -)]"},
    {u"* * *", u"L-[(* *)]"},
    // Markers alone are no markers.
    {u"-", u"P[-]"},
    {u"1.", u"P[1.]"},
    {u"- ", u"P[-]"},
    {u"-word", u"P[-word]"},
    // Numbered lists.
    {u"1234. text", u"L1234.[(text)]"},
    {u"1. a\n2) b", u"L1.[(a)(b)]"},
    {u"3. a\n9. b", u"L3.[(a)(b)]"},
    {u"1. a\n- b", u"L1.[(a)] L-[(b)]"},
    {u"99999999999999999999. big", u"P[99999999999999999999. big]"},
    // Task boxes.
    {u"- [X] done", u"L-[(☑done)]"},
    {u"- [ ] open", u"L-[(☐open)]"},
    {u"- [ ]", u"L-[([ ])]"},
    // Blank lines in and after lists, children.
    {u"- a\n\n- b", u"L-[(a)(b)]"},
    {u"- a\n\ntext", u"L-[(a)] P[text]"},
    {u"- a\n  b", u"L-[(a>P[b])]"},
    {u"- a\nb", u"L-[(a)] P[b]"},
    {u"- a\n\n  b\n- c", u"L-[(a>P[b])(c)]"},
    {u"- a\n  - b\n- c", u"L-[(a>L-[(b)])(c)]"},
    {u"- a\n\tb", u"L-[(a>P[b])]"},
    {u"- a\n\t- b\n\t\t- c", u"L-[(a>L-[(b>L-[(c)])])]"},
    {u"- a\n  - b\n    - c\n      - d\n        - e", u"L-[(a>L-[(b>L-[(c>L-[(d>P[- e])])])])]"},
    // Tables.
    {u"para\n| a | b |\n|---|---|", u"P[para | a | b | |---|---|]"},
    {u"| a | b |", u"P[| a | b |]"},
    {u"a | b\n-- | --", u"T[a;b]"},
    {u"a|b\n-|-\n|x||y|\n\nafter", u"T[a;b/x;;y] P[after]"},
    {u"| **a** | b |\n|:--|--:|\n| `c` |", u"T[**a**;b/`c`]"},
    {u"a | b\n-- | x", u"P[a | b -- | x]"},
    // Quotes.
    {u">>>>> x", u"Q[Q[Q[Q[P[> x]]]]]"},
    {u"> a\n>\n> b\nc", u"Q[P[a] P[b]] P[c]"},
    {u"> # h\n> - i", u"Q[H1[h] L-[(i)]]"},
    // Paragraph lines join with a blank and end at a block.
    {u"a\n  b\n# c", u"P[a b] H1[c]"},
    {u"a\n> b", u"P[a] Q[P[b]]"},
    // Emphasis pairs inside words and between digits.
    {u"snake_case_name", u"P[snake|*case*|name]"},
    {u"1 * 2 * 3", u"P[1 |* 2 *| 3]"},
    {u"***both*** **b** __u__ ~~s~~", u"P[***both***| |**b**| |**u**| |~~s~~]"},
    {u"**word", u"P[**word]"},
    {u"****", u"R"},
    {u"a****b", u"P[a****b]"},
    // Backslashes escape nothing.
    {u"\\*a\\*", u"P[\\|*a\\*]"},
    // Code spans.
    {u"``a`b``", u"P[`a`b`]"},
    {u"a ` b", u"P[a ` b]"},
    {u"`*a*` *b*", u"P[`*a*`| |*b*]"},
    {u"```x`` y", u"C:x`` y[]"},
    {u"a ```x``` b", u"P[a |`x`| b]"},
    // Links: as written, label spans linked; no autolinks, no images.
    {u"[label](http://x)", u"P[<label>(http://x)]"},
    {u"[*a* b](u)", u"P[<*a*>(u)|< b>(u)]"},
    {u"[](http://x)", u"P[<http://x>(http://x)]"},
    {u"![alt](x.png)", u"P[!|<alt>(x.png)]"},
    {u"[a] (b)", u"P[[a] (b)]"},
    {u"[a](b", u"P[[a](b]"},
    {u"[a [b](c)", u"P[<a [b>(c)]"},
    {u"http://x.org <b>", u"P[http://x.org <b>]"},
    // Four levels of emphasis leave the code span inside unread.
    {u"**_~~*`c`*~~_**", u"P[~~***`c`***~~]"},
    // Characters are user-perceived: a mark with a combining accent is no mark.
    {u"*e\u0301*", u"P[*e\u0301*]"},
    {u"*\u0301a*", u"P[*\u0301a*]"},
    {u"_\U0001F468\u200D\U0001F469\u200D\U0001F467_", u"P[*\U0001F468\u200D\U0001F469\u200D\U0001F467*]"},
    // Carriage returns stay in the lines.
    {u"a\r\nb\r", u"P[a\r b\r]"},
};

// Lets the test framework show a failing case by its input instead of by the bytes of the struct.
void PrintTo(const MarkdownReading &reading, std::ostream *out)
{
    *out << QString::fromUtf16(reading.input).toStdString();
}

class AgentMarkdownReadingTest : public testing::TestWithParam<MarkdownReading> {};

TEST_P(AgentMarkdownReadingTest, ReadsAsWritten)
{
    const MarkdownReading &reading = GetParam();
    EXPECT_EQ(readMarkdown(QString::fromUtf16(reading.input)), QString::fromUtf16(reading.expected))
        << QString::fromUtf16(reading.input).toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, AgentMarkdownReadingTest, testing::ValuesIn(markdownReadings));

TEST(AgentMarkdownTest, EveryNodeHasNoSource)
{
    // Five top blocks come out: heading, list, code, rule and table. The quote belongs to the list
    // item because it is indented under it.
    const QList<PreviewNode> nodes = AgentMarkdown::blocks(u"# a\n- b\n  > c\n\n```\nd\n```\n---\ne|f\n-|-"_qs.split(u'\n'), 0);
    ASSERT_EQ(nodes.size(), 5);
    for (const PreviewNode &node : nodes)
        EXPECT_EQ(node.source, -1);
    // The loop above sees top blocks alone, so a nested one is checked separately.
    EXPECT_EQ(nodes[1].listContent.items[0].children[0].source, -1);
}

TEST(AgentMarkdownTest, KeepsWhatNoTextHas)
{
    // Half of a surrogate pair and a zero character, which a trip through UTF-8 or a C string
    // would damage. The single star has no partner, so it stays as text and doesn't cut the span.
    const QString odd = u"a"_qs + QChar(0xD800) + QChar(0) + u"*b"_qs;
    const QList<PreviewSpan> spans = AgentMarkdown::spans(odd, 0);
    ASSERT_EQ(spans.size(), 1);
    EXPECT_EQ(spans[0].text, odd);
}

TEST(AgentMarkdownTest, DeepInlineTextStaysOneSpan)
{
    // At depth 4 the marks are no longer read: the text comes back as one span with its stars and
    // backticks. Empty text gives no span at all, not an empty one.
    EXPECT_EQ(AgentMarkdownForm::spans(AgentMarkdown::spans(u"*a* `b`"_qs, 4)), u"*a* `b`"_qs);
    EXPECT_TRUE(AgentMarkdown::spans(QString(), 4).isEmpty());
    // Block reading at depth 4 makes one paragraph of everything, joined by line feeds instead of
    // blanks and without the leading blanks of the first line. The "|" before the star shows that
    // inline marks are still read here.
    EXPECT_EQ(AgentMarkdownForm::nodes(AgentMarkdown::blocks({u"  a"_qs, u""_qs, u"*b*"_qs}, 4)), u"P[a⏎⏎|*b*]"_qs);
}

TEST(AgentMarkdownTest, ReadsListMarkers)
{
    using Marker = AgentMarkdown::Marker;
    // A tab counts as four columns, so a tab and two blanks give an indent of 6. A bullet carries
    // the number 1, and the task box is taken out of the text.
    EXPECT_EQ(AgentMarkdown::listMarker(u"\t  * [x] done"_qs), (Marker{6, false, 1, u"done"_qs, true}));
    EXPECT_EQ(AgentMarkdown::listMarker(u"12) twelve"_qs), (Marker{0, true, 12, u"twelve"_qs, std::nullopt}));
    EXPECT_EQ(AgentMarkdown::listMarker(u"a. no"_qs), std::nullopt);
    // The dot must be followed by a blank, otherwise a line that starts with a decimal number
    // would become a list.
    EXPECT_EQ(AgentMarkdown::listMarker(u"1.5 no"_qs), std::nullopt);
    // A lone bar is still a row, with one empty cell.
    EXPECT_EQ(AgentMarkdown::cells(u"|"_qs), QStringList{QString()});
}

TEST(AgentMarkdownTest, FindsWholeNeedlesInCharacters)
{
    // The accent joins its letter, so the characters are á, *, *, b and *, and the indexes below
    // count those, not UTF-16 units.
    const AgentCharacters characters(u"a\u0301**b*"_qs);
    ASSERT_EQ(characters.size(), 5);
    EXPECT_EQ(AgentMarkdown::find(u"**", characters, 0, characters.size()), 1);
    EXPECT_EQ(AgentMarkdown::find(u"*", characters, 3, characters.size()), 4);
    // From index 2 the next characters are "*b", so half a needle must not count as a find.
    EXPECT_EQ(AgentMarkdown::find(u"**", characters, 2, characters.size()), std::nullopt);
    // An empty needle is never found, although it would fit at every place.
    EXPECT_EQ(AgentMarkdown::find(u"", characters, 0, characters.size()), std::nullopt);
}

TEST(AgentMarkdownTest, SplitsCharactersOnce)
{
    // Carriage return and line feed, a family joined by zero-width joiners, an accent.
    const AgentCharacters characters(u"x\r\n\U0001F468\u200D\U0001F469e\u0301!"_qs);
    EXPECT_EQ(characters.size(), 5);
    // The end index is exclusive: 2 to 3 is the one family character, which takes five UTF-16
    // units.
    EXPECT_EQ(characters.text(2, 3), u"\U0001F468\u200D\U0001F469"_qs);
    EXPECT_EQ(characters.key(4), u'!');
}

} // namespace

namespace {

QString streamedFileText(const QString &path)
{
    QFile file(path);
    // A file that can't be opened gives empty text. The first stream test asserts that no text is
    // empty, so a missing file fails there instead of passing unread.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Replies to stream: every case above in one text, the project's own Markdown and the recorded
// agent streams.
QStringList streamedTexts()
{
    QStringList cases;
    for (const MarkdownReading &reading : markdownReadings)
        cases.append(QString::fromUtf16(reading.input));
    // A single line feed lets neighbouring cases run into each other, such as a paragraph into the
    // next list. A blank line between them keeps most blocks apart, so both ways of ending a block
    // get streamed.
    QStringList texts{cases.join(u"\n"), cases.join(u"\n\n"), streamedFileText(QStringLiteral(HALVENOR_SOURCE_DIR "/README.md"))};
    const QDir fixtures(QStringLiteral(HALVENOR_SOURCE_DIR "/tests/fixtures/agent-streams"));
    // Sorted by name, so the texts meet the same random cuts at each run.
    for (const QString &name : fixtures.entryList(QDir::Files, QDir::Name))
        texts.append(streamedFileText(fixtures.filePath(name)));
    return texts;
}

TEST(AgentMarkdownStreamTest, ReadingAsItGrowsEqualsReadingWhole)
{
    // The fixed seed makes a failure repeat with the same cuts.
    std::mt19937 random(80);
    std::uniform_int_distribution<qsizetype> deltaSize(1, 200);
    for (const QString &text : streamedTexts()) {
        ASSERT_FALSE(text.isEmpty());
        AgentMarkdown reader;
        qsizetype end = 0;
        while (end < text.size()) {
            // The cut is at a UTF-16 unit, so it can fall inside a fence, a marker or a surrogate
            // pair. The minimum makes the last step end exactly at the end of the text.
            end = std::min(text.size(), end + deltaSize(random));
            const QString sofar = text.left(end);
            // Compared after every delta, because a wrong block in the middle of a reply may be
            // put right by later text and not show at the end.
            ASSERT_EQ(reader.read(sofar), AgentMarkdown::blocks(sofar.split(u'\n'), 0))
                << "after " << end << " of " << text.size() << " units";
        }
    }
}

TEST(AgentMarkdownStreamTest, NodesBeforeWhereItReadAgainAreThoseOfTheReadBefore)
{
    // The views of a streamed reply are kept up to that index without comparing them.
    std::mt19937 random(81);
    // Smaller deltas than in the test above give more reads, so more places where the reader
    // decides what to keep.
    std::uniform_int_distribution<qsizetype> deltaSize(1, 40);
    for (const QString &text : streamedTexts()) {
        AgentMarkdown reader;
        QList<PreviewNode> before;
        qsizetype end = 0;
        while (end < text.size()) {
            end = std::min(text.size(), end + deltaSize(random));
            const QList<PreviewNode> now = reader.read(text.left(end));
            // The index must lie within both results. On the first read the list before is empty,
            // which forces the index to be 0.
            ASSERT_LE(reader.readAgainFrom(), before.size());
            ASSERT_LE(reader.readAgainFrom(), now.size());
            // An index that is too high would leave an outdated view on screen. One that is too
            // low passes here, as it costs repeated work but not correctness.
            ASSERT_EQ(now.mid(0, reader.readAgainFrom()), before.mid(0, reader.readAgainFrom())) << "after " << end << " units";
            before = now;
        }
    }
    AgentMarkdown reader;
    reader.read(u"# one\n\ntwo"_qs);
    // This text doesn't continue the one before, so no earlier block may be kept.
    reader.read(u"- x"_qs);
    EXPECT_EQ(reader.readAgainFrom(), 0);
}

TEST(AgentMarkdownStreamTest, StartsAgainOnAnotherText)
{
    AgentMarkdown reader;
    reader.read(u"# one\n\ntwo\n\nthree"_qs);
    // The new text is no continuation, although it ends with the same paragraph. The read after it
    // is a mere beginning of this one, so the reader must cope with text that shrinks too.
    EXPECT_EQ(AgentMarkdownForm::nodes(reader.read(u"- x\n\nthree"_qs)), u"L-[(x)] P[three]"_qs);
    EXPECT_EQ(AgentMarkdownForm::nodes(reader.read(u"- x"_qs)), u"L-[(x)]"_qs);
}

TEST(AgentMarkdownStreamTest, EveryDeltaOfOneCharacter)
{
    // Single characters reach every place a block can be cut; the cases hold every construct.
    QStringList cases;
    for (const MarkdownReading &reading : markdownReadings)
        cases.append(QString::fromUtf16(reading.input));
    const QString text = cases.join(u"\n");
    AgentMarkdown reader;
    // Steps by one UTF-16 unit, so the emoji in the cases are also read with half of a surrogate
    // pair at the end.
    for (qsizetype end = 1; end <= text.size(); ++end) {
        const QString sofar = text.left(end);
        ASSERT_EQ(reader.read(sofar), AgentMarkdown::blocks(sofar.split(u'\n'), 0)) << "after " << end << " units";
    }
}

} // namespace
