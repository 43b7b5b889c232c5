#include "Highlight/LongLineHighlighting.h"

#include "Core/Languages/LanguageRegistry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

Tokenizer jsonTokenizer()
{
    return Tokenizer(LanguageRegistry::shared().lexicon(LanguageRegistry::shared().language(u"json"_qs).value()));
}

// Minified JSON on one line whose strings hold commas, braces, colons and escaped quotes, so
// that a scan started anywhere but at a token start would colour it wrongly.
QString jsonLine(qsizetype length, unsigned seed = 7)
{
    std::mt19937 random(seed);
    QString text = u"["_qs;
    for (int i = 0; text.size() < length - 2; ++i) {
        text += u"{\"key%1\":\"va,l{u}e: \\\"%2\\\"\",\"n\":%3,\"ok\":true},"_qs.arg(i).arg(random() % 1000).arg(
            random() % 100000);
    }
    text.chop(1);
    return text.left(length - 1) + u"]"_qs;
}

// The colour (token kind) of every unit of one line as the highlighter paints it, beside the
// line's text, moved by edits as a text storage moves its attributes.
struct PaintedLine {
    QString text;
    std::vector<TokenKind> colours;
    std::vector<bool> painted;
    LongLineHighlighting highlighting;
    Tokenizer tokenizer = jsonTokenizer();
    int segmentsPainted = 0;

    explicit PaintedLine(QString line)
        : text(std::move(line))
        , colours(size_t(text.size()), TokenKind::plain)
        , painted(size_t(text.size()), false)
    {
    }

    // One pass over the line as the only line of the text, for a pane showing `window`.
    bool pass(TextRange window)
    {
        highlighting.beginPass();
        highlighting.paint(
            0, TextRange{0, text.size()}, LineState::normal, window, tokenizer,
            [this](TextRange range) { return QStringView(text).mid(range.location, range.length); },
            [this](TextRange range, const std::vector<Tokenizer::Token> &tokens) {
                ++segmentsPainted;
                for (qsizetype i = range.location; i < range.end(); ++i) {
                    colours[size_t(i)] = TokenKind::plain;
                    painted[size_t(i)] = true;
                }
                for (const Tokenizer::Token &token : tokens) {
                    ASSERT_TRUE(token.range.location >= range.location && token.range.end() <= range.end());
                    std::fill_n(colours.begin() + token.range.location, token.range.length, token.kind);
                }
            });
        return !highlighting.wantsAnotherPass();
    }

    void replace(qsizetype at, qsizetype length, const QString &with)
    {
        text.replace(at, length, with);
        colours.erase(colours.begin() + at, colours.begin() + at + length);
        colours.insert(colours.begin() + at, size_t(with.size()), TokenKind::plain);
        painted.erase(painted.begin() + at, painted.begin() + at + length);
        painted.insert(painted.begin() + at, size_t(with.size()), false);
        highlighting.edited(0, 0, 0, 0, at, length, with.size());
    }

    // Every painted unit has the colour a scan of the whole line gives it.
    void expectColoursOfWholeScan() const
    {
        std::vector<TokenKind> expected(size_t(text.size()), TokenKind::plain);
        tokenizer.tokenize(QStringView(text), 0, LineState::normal, true, [&](TextRange range, TokenKind kind) {
            std::fill_n(expected.begin() + range.location, range.length, kind);
        });
        qsizetype wrong = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            if (painted[i] && colours[i] != expected[i] && wrong++ < 5)
                ADD_FAILURE() << "unit " << i << " of " << expected.size();
        }
        EXPECT_EQ(wrong, 0);
    }

    qsizetype paintedUnits() const { return std::count(painted.begin(), painted.end(), true); }
};

TEST(LongLineHighlightingTest, PaintsOnlyNearTheWindowWithTheColoursOfAWholeScan)
{
    PaintedLine line(jsonLine(600'000));
    const std::vector<TextRange> windows = {{0, 3'000}, {300'001, 5'000}, {600'000 - 2'000, 2'000}, {123'457, 40'000}};
    for (const TextRange window : windows) {
        EXPECT_TRUE(line.pass(window));
        EXPECT_TRUE(line.painted[size_t(window.location)]);
        EXPECT_TRUE(line.painted[size_t(window.end() - 1)]);
    }
    line.expectColoursOfWholeScan();
    // Each window and a segment either side, no more.
    qsizetype shown = 0;
    for (const TextRange window : windows)
        shown += window.length + 4 * LongLineHighlighting::segmentLength;
    EXPECT_LE(line.paintedUnits(), shown);
    // Segments are cut at token starts, a segment's length apart.
    const std::vector<qint64> starts = line.highlighting.segmentStarts(0);
    ASSERT_GT(starts.size(), 60u);
    for (size_t k = 1; k < starts.size(); ++k)
        EXPECT_LE(starts[k] - starts[k - 1], LongLineHighlighting::segmentLength + 1);
    // A pass over what is already painted paints nothing again.
    const int before = line.segmentsPainted;
    EXPECT_TRUE(line.pass(windows[1]));
    EXPECT_EQ(line.segmentsPainted, before);
}

TEST(LongLineHighlightingTest, FarEndOfAVeryLongLineIsReachedOverSeveralBoundedPasses)
{
    PaintedLine line(jsonLine(6'000'000));
    const TextRange end{6'000'000 - 3'000, 3'000};
    int passes = 1;
    while (!line.pass(end) && passes < 100)
        ++passes;
    EXPECT_GT(passes, 1);
    EXPECT_LT(passes, 100);
    EXPECT_TRUE(line.painted[size_t(end.end() - 1)]);
    EXPECT_LE(line.paintedUnits(), end.length + 4 * LongLineHighlighting::segmentLength);
    line.expectColoursOfWholeScan();
}

TEST(LongLineHighlightingTest, EditsRecolourTheirSegmentAndKeepTheRest)
{
    PaintedLine line(jsonLine(400'000));
    const TextRange middle{200'000, 4'000};
    const TextRange end{396'000, 4'000};
    ASSERT_TRUE(line.pass(middle));
    ASSERT_TRUE(line.pass(end));
    const std::vector<qint64> startsBefore = line.highlighting.segmentStarts(0);

    // Typing in the middle: its segment is painted again, the end stays as it was.
    const int before = line.segmentsPainted;
    line.replace(201'000, 0, u"x"_qs);
    ASSERT_TRUE(line.pass(TextRange{middle.location, middle.length + 1}));
    EXPECT_LE(line.segmentsPainted - before, 2);
    line.expectColoursOfWholeScan();
    const int afterTyping = line.segmentsPainted;
    ASSERT_TRUE(line.pass(TextRange{end.location + 1, end.length}));
    EXPECT_EQ(line.segmentsPainted, afterTyping);
    EXPECT_EQ(line.highlighting.segmentStarts(0).size(), startsBefore.size());
    line.expectColoursOfWholeScan();

    // A quote turns the rest of the line inside out: every segment shown is painted again.
    line.replace(201'500, 0, u"\""_qs);
    ASSERT_TRUE(line.pass(middle));
    ASSERT_TRUE(line.pass(TextRange{end.location + 2, end.length}));
    line.expectColoursOfWholeScan();

    // Deleting across many segments, then pasting a long run.
    line.replace(100'000, 150'000, QString());
    line.replace(50'000, 0, jsonLine(30'000, 11));
    for (const TextRange window : {TextRange{45'000, 40'000}, TextRange{line.text.size() - 1'000, 1'000}})
        ASSERT_TRUE(line.pass(window));
    line.expectColoursOfWholeScan();
}

} // namespace
