#include "Text/TextStorage.h"

#include "TextStorageTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using namespace TextStorageTests;

namespace {

// --- Many replacements as one edit --------------------------------------------------------------

// `count` replacements in text order over a text of `length` units, spread over all of it:
// insertions (empty ranges), neighbours that touch, deletions (empty texts), and texts with line
// breaks and surrogate pairs; none longer than the range it replaces, or each longer, as asked.
enum class NewLengths { any, shorter, longer };

TextReplacements spreadReplacements(RandomEdits &random, qsizetype length, int count, NewLengths lengths)
{
    TextReplacements replacements;
    qsizetype at = 0;
    const qsizetype spacing = length / count + 1;
    for (int n = 0; n < count; ++n) {
        const qsizetype gap = random.below(3) == 0 ? 0 : random.offset(qMin(spacing, length - at));
        const TextRange range{at + gap, random.offset(qMin<qsizetype>(6, length - at - gap))};
        QString text = random.text(random.below(3) == 0 ? 0 : 3);
        if (lengths == NewLengths::shorter)
            text.truncate(range.length);
        if (lengths == NewLengths::longer)
            text += QStringLiteral("longer").left(range.length + 1);
        EXPECT_TRUE(replacements.append(range, text));
        at = range.end();
    }
    return replacements;
}

// One edit of many replacements leaves the text, lines, attributes and report of the same
// replacements made one at a time from the last, whether it moves the gap to each or (from a
// few hundred on) writes the text where it lies or, without room for it there, afresh; and the
// replacements that undo it put it all back, and redo it, where the text lies.
TEST(TextStorageTest, ManyReplacementsAtOnceMatchThoseMadeOneByOne)
{
    const int counts[] = {1, 7, 255, 256, 300, 3000};
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u}) {
        const NewLengths lengths = seed <= 2 ? NewLengths::any : seed <= 4 ? NewLengths::shorter : NewLengths::longer;
        for (const int count : counts) {
            SCOPED_TRACE(testing::Message() << "seed " << seed << ", " << count << " replacements");
            RandomEdits random(seed * 10'000 + unsigned(count));
            Model model;
            while (model.text.size() < count * 8)
                model.text += random.text(8);
            model.attributes.assign(size_t(model.text.size()), {});
            TextStorage storage(model.text);
            TextStorage oneByOne(model.text);
            for (int n = 0; n < 20; ++n) {
                const TextRange range = random.range(model.text.size(), model.text.size() / 10);
                const TextAttributes attributes = colour(random.below(3));
                ASSERT_TRUE(storage.setAttributes(range, attributes).has_value());
                ASSERT_TRUE(oneByOne.setAttributes(range, attributes).has_value());
                std::fill_n(model.attributes.begin() + range.location, range.length, attributes);
            }
            const QString original = model.text;
            const TextReplacements replacements = spreadReplacements(random, model.text.size(), count, lengths);
            // A third storage takes the new text written beforehand, as a worker writes it.
            TextStorage prepared(original);
            storage.enumerateAttributeRuns({0, original.size()}, [&](TextRange run, const TextAttributes &attributes) {
                EXPECT_TRUE(prepared.setAttributes(run, attributes).has_value());
                return true;
            });
            ASSERT_EQ(replacements.count(), count);
            const auto undoing = storage.inverseOf(replacements);
            ASSERT_TRUE(undoing.has_value());

            const auto reports = collect(storage, [&] { ASSERT_TRUE(storage.replaceCharacters(replacements).has_value()); });
            const auto expectedReports = collect(oneByOne, [&] {
                oneByOne.beginEditing();
                for (qsizetype index = replacements.count() - 1; index >= 0; --index) {
                    const QString text = replacements.text(index).toString();
                    ASSERT_TRUE(oneByOne.replaceCharacters(replacements.range(index), text).has_value());
                    model.replace(replacements.range(index), text);
                }
                oneByOne.endEditing();
            });
            // The same report, carrying the replacements too.
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_EQ(reports.front().replacements, replacements);
            EXPECT_EQ(withoutReplacements(reports), expectedReports);
            ASSERT_EQ(storage.string(), model.text);
            expectAllLinesAndRunsAsModel(storage, model);
            ASSERT_EQ(storage.inverseOf(*undoing), replacements);
            TextReplacementResult result = TextStorage::resultOf(original, replacements);
            EXPECT_EQ(result.undoing, *undoing);
            const auto preparedReports = collect(prepared, [&] {
                ASSERT_TRUE(prepared.replaceCharacters(replacements, std::move(result)));
            });
            EXPECT_EQ(withoutReplacements(preparedReports), expectedReports);
            ASSERT_EQ(prepared.string(), model.text);
            expectAllLinesAndRunsAsModel(prepared, model);

            // Undo and redo, and again with the gap moved into the middle by an edit that
            // leaves the text as it was: each time the text and every line exactly.
            for (int round = 0; round < 2; ++round) {
                ASSERT_TRUE(storage.replaceCharacters(*undoing).has_value());
                ASSERT_EQ(storage.string(), original);
                expectLinesOf(storage, original);
                if (round == 1) {
                    ASSERT_TRUE(storage.replaceCharacters({original.size() / 2, 0}, u"x"_qs).has_value());
                    ASSERT_TRUE(storage.replaceCharacters({original.size() / 2, 1}, QString()).has_value());
                }
                ASSERT_TRUE(storage.replaceCharacters(replacements).has_value());
                ASSERT_EQ(storage.string(), model.text);
                expectLinesOf(storage, model.text);
            }
        }
    }
}

// Over a long text, thousands of replacements thinly spread and then bunched, after a big
// change at the start that moves all the rest by more than the bunch's length: the text and
// lines are those written afresh, and undo and redo bring back each in turn.
TEST(TextStorageTest, ManyReplacementsOverALongTextMatchTheTextWrittenAfresh)
{
    for (const NewLengths lengths : {NewLengths::any, NewLengths::shorter, NewLengths::longer}) {
        SCOPED_TRACE(int(lengths));
        RandomEdits random(unsigned(lengths) + 70);
        QString original;
        while (original.size() < 6'000'000)
            original += random.text(40);
        TextReplacements replacements;
        // A big change at the start, then replacements spread thinly, then bunched at the end.
        const QString big = QStringLiteral("big\n").repeated(50'000);
        if (lengths == NewLengths::shorter)
            EXPECT_TRUE(replacements.append({10, 200'000}, u"x"_qs));
        else
            EXPECT_TRUE(replacements.append({10, lengths == NewLengths::longer ? 0 : 3}, big));
        const TextReplacements thin = spreadReplacements(random, 5'000'000, 4000, lengths);
        for (qsizetype index = 0; index < thin.count(); ++index) {
            if (thin.range(index).location > 300'000) {
                EXPECT_TRUE(replacements.append(thin.range(index), thin.text(index)));
            }
        }
        const qsizetype bunchStart = original.size() - 40'000;
        const TextReplacements bunched = spreadReplacements(random, 40'000, 8000, lengths);
        for (qsizetype index = 0; index < bunched.count(); ++index) {
            const TextRange range = bunched.range(index);
            EXPECT_TRUE(replacements.append({range.location + bunchStart, range.length}, bunched.text(index)));
        }
        const TextReplacementResult expected = TextStorage::resultOf(original, replacements);
        TextStorage storage(original);
        const auto undoing = storage.inverseOf(replacements);
        ASSERT_TRUE(undoing.has_value());
        for (int round = 0; round < 2; ++round) {
            ASSERT_TRUE(storage.replaceCharacters(replacements).has_value());
            ASSERT_TRUE(storage.contiguousText() == expected.text);
            ASSERT_EQ(storage.lineCount(), qsizetype(expected.lineStarts.size()));
            for (qsizetype line = 0; line < storage.lineCount(); ++line)
                ASSERT_EQ(storage.lineStart(line), expected.lineStarts[size_t(line)]) << "line " << line;
            ASSERT_TRUE(storage.replaceCharacters(*undoing).has_value());
            ASSERT_TRUE(storage.contiguousText() == original);
            ASSERT_EQ(storage.lineCount(), original.count(u'\n') + 1);
        }
    }
}

// A place in the text moves with the replacements around it: one at or before a range's start
// stays before its new text, one at or after its end follows, and one inside goes to the start
// of the new text, or keeps its place there.
TEST(TextStorageTest, PlacesMoveThroughManyReplacements)
{
    TextReplacements replacements;
    // "0123456789" becomes "0ab345x679YZ": "12" gives way to "ab", nothing changes at 3, "x"
    // goes in before 6, "78" becomes "7" and "YZ" is appended.
    ASSERT_TRUE(replacements.append({1, 2}, u"ab"_qs));
    ASSERT_TRUE(replacements.append({3, 0}, QString()));
    ASSERT_TRUE(replacements.append({6, 0}, u"x"_qs));
    ASSERT_TRUE(replacements.append({7, 2}, u"7"_qs));
    ASSERT_TRUE(replacements.append({10, 0}, u"YZ"_qs));
    const std::vector<qsizetype> places = {0, 1, 2, 3, 4, 6, 7, 8, 9, 10};
    std::vector<qsizetype> offsets = places;
    replacements.mapOffsets(offsets);
    EXPECT_EQ(offsets, (std::vector<qsizetype>{0, 1, 1, 3, 4, 6, 8, 8, 9, 10}));
    // A caret inside a replaced range keeps its place in the new text as far as that reaches.
    offsets = places;
    replacements.mapOffsets(offsets, TextReplacements::Inside::keepPlace);
    EXPECT_EQ(offsets, (std::vector<qsizetype>{0, 1, 2, 3, 4, 6, 8, 9, 9, 10}));
}

TEST(TextStorageTest, ReplacementsOutOfOrderOrOutsideTheTextAreRefused)
{
    TextReplacements replacements;
    EXPECT_TRUE(replacements.append({2, 2}, u"x"));
    EXPECT_FALSE(replacements.append({3, 0}, u"y")) << "starts inside the one before";
    EXPECT_FALSE(replacements.append({-1, 0}, u"y"));
    EXPECT_FALSE(replacements.append({5, std::numeric_limits<qsizetype>::max()}, u"y"));
    EXPECT_TRUE(replacements.append({4, 0}, u"y")) << "an insertion may touch the range before";
    EXPECT_TRUE(replacements.append({4, 3}, u""));
    EXPECT_EQ(replacements.count(), 3);
    EXPECT_EQ(replacements.changeInLength(), -3);

    TextStorage storage(QStringLiteral("0123456"));
    EXPECT_TRUE(replacements.fitsIn(storage.length()));
    TextStorage shorter(QStringLiteral("012345"));
    const auto reports = collect(shorter, [&] { EXPECT_FALSE(shorter.replaceCharacters(replacements).has_value()); });
    EXPECT_TRUE(reports.empty());
    EXPECT_EQ(shorter.string(), u"012345"_qs);
    EXPECT_FALSE(shorter.inverseOf(replacements).has_value());

    TextReplacementResult wrong = TextStorage::resultOf(u"0123456"_qs, replacements);
    wrong.text.chop(1);
    EXPECT_FALSE(storage.replaceCharacters(replacements, wrong).has_value()) << "not the text these make";
    EXPECT_EQ(storage.string(), u"0123456"_qs);

    ASSERT_TRUE(storage.replaceCharacters(replacements).has_value());
    EXPECT_EQ(storage.string(), u"01xy"_qs);
}

} // namespace
