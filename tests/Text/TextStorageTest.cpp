/*
 * Drives a text storage through edits and checks its text, lines, attributes and the reports it
 * sends. Most tests make edits inside collect(), which returns the reports sent meanwhile, and
 * compare these with literal values; the random test makes each edit on a plain model as well and
 * compares the two. Edits between beginEditing() and endEditing() come out as one report when the
 * outermost batch ends. The storage announces willChangeCharacters while the old text stands and
 * didProcessEditing once the new text is in place. Edits return a result that is empty when they
 * are refused.
 */
#include "Text/TextStorage.h"

#include "TextStorageTestSupport.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <limits>
#include <vector>

using namespace TextStorageTests;

namespace {

// --- Lines -------------------------------------------------------------------------------------

TEST(TextStorageTest, LineQueries)
{
    // The breaks lie at 2 and 5, so lines start at 0, 3 and 6. The break at the end opens a third,
    // empty line, whose start equals the length of the text.
    TextStorage storage(QStringLiteral("ab\ncd\n"));
    EXPECT_EQ(storage.lineCount(), 3);
    EXPECT_EQ(storage.lineStart(0), 0);
    EXPECT_EQ(storage.lineStart(1), 3);
    EXPECT_EQ(storage.lineStart(2), 6);
    EXPECT_EQ(storage.lineStart(3), -1);
    EXPECT_EQ(storage.lineStart(-1), -1);
    EXPECT_EQ(storage.lineAt(0), 0);
    EXPECT_EQ(storage.lineAt(2), 0);
    EXPECT_EQ(storage.lineAt(3), 1);
    EXPECT_EQ(storage.lineAt(6), 2);
    EXPECT_EQ(storage.lineAt(7), -1);
    EXPECT_EQ(storage.lineAt(-1), -1);
    EXPECT_EQ(storage.lineContentRange(0), (TextRange{0, 2}));
    EXPECT_EQ(storage.lineContentRange(1), (TextRange{3, 2}));
    EXPECT_EQ(storage.lineContentRange(2), (TextRange{6, 0}));
    // A line that does not exist gives the same range as the only line of an empty text, so the
    // range alone does not tell the two apart; lineStart() does, with -1.
    EXPECT_EQ(storage.lineContentRange(3), (TextRange{0, 0}));

    TextStorage empty;
    EXPECT_EQ(empty.lineCount(), 1);
    EXPECT_EQ(empty.lineStart(0), 0);
    EXPECT_EQ(empty.lineAt(0), 0);
    EXPECT_EQ(empty.lineContentRange(0), (TextRange{0, 0}));
}

// --- Batch reports -----------------------------------------------------------------------------

TEST(TextStorageTest, BatchReportsUnionOfChangesInFinalText)
{
    // The expected range is in the coordinates of the text after the whole batch, and covers
    // everything from the first change to the last, untouched characters between them included.
    struct Case {
        const char *what;
        std::function<void(TextStorage &)> edits;
        Info expected;
    };
    // A failed ASSERT leaves only this lambda, not the test: the edits after it still run.
    const auto replace = [](TextStorage &s, TextRange r, const char *text) {
        ASSERT_TRUE(s.replaceCharacters(r, QString::fromUtf8(text)).has_value());
    };
    const Case cases[] = {
        {"one insertion", [&](TextStorage &s) { replace(s, {2, 0}, "XY"); }, {characters, {2, 2}, 2}},
        {"one deletion", [&](TextStorage &s) { replace(s, {2, 3}, ""); }, {characters, {2, 0}, -3}},
        {"attributes only", [](TextStorage &s) { ASSERT_TRUE(s.setAttributes({3, 4}, colour(1))); },
         {attributesOnly, {3, 4}, 0}},
        {"delete then insert after it",
         [&](TextStorage &s) {
             // "0123456789" becomes "0156789", then "01567XYZW89". The range {2, 7} runs from the
             // place of the deletion to the end of the insertion, taking in the untouched "567";
             // the length changes by -3 + 4 = 1.
             s.beginEditing();
             replace(s, {2, 3}, "");
             replace(s, {5, 0}, "XYZW");
             s.endEditing();
         },
         {characters, {2, 7}, 1}},
        {"attributes then insertion before them",
         [&](TextStorage &s) {
             // The insertion pushes the attributes from {1, 2} to {3, 2}. Together with the new
             // text at {0, 2} that makes {0, 5}, and the report carries both kinds of change.
             s.beginEditing();
             ASSERT_TRUE(s.setAttributes({1, 2}, colour(1)));
             replace(s, {0, 0}, "ab");
             s.endEditing();
         },
         {both, {0, 5}, 2}},
        {"nested batches",
         [&](TextStorage &s) {
             // The inner endEditing() only lowers the level to 1. The "x" put in at 10 then moves
             // to 9 when the first character goes, so the one report covers {0, 10}, and the two
             // changes in length cancel out.
             s.beginEditing();
             s.beginEditing();
             replace(s, {10, 0}, "x");
             s.endEditing();
             EXPECT_EQ(s.editingLevel(), 1);
             replace(s, {0, 1}, "");
             s.endEditing();
         },
         {characters, {0, 10}, 0}},
        {"insertion taken back",
         [&](TextStorage &s) {
             // The text ends as it began, yet characters were edited, so a report still comes,
             // with an empty range at the place of the edit.
             s.beginEditing();
             replace(s, {4, 0}, "abc");
             replace(s, {4, 3}, "");
             s.endEditing();
         },
         {characters, {4, 0}, 0}},
        {"replacement inside an earlier insertion",
         [&](TextStorage &s) {
             // The insertion makes the range {3, 6}; turning its "cd" into "Z" shrinks that to {3,
             // 5}, "abZef". The change in length is 6 - 1 = 5.
             s.beginEditing();
             replace(s, {3, 0}, "abcdef");
             replace(s, {5, 2}, "Z");
             s.endEditing();
         },
         {characters, {3, 5}, 5}},
        {"edits at both ends",
         [&](TextStorage &s) {
             // The text grows to 12 units and then loses its first, so the later edit moves the
             // earlier one's place: "END" finishes at 11, not 12.
             s.beginEditing();
             replace(s, {9, 1}, "END");
             replace(s, {0, 1}, "");
             s.endEditing();
         },
         {characters, {0, 11}, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TextStorage storage(QStringLiteral("0123456789"));
        const auto reports = collect(storage, [&] { c.edits(storage); });
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0].mask, c.expected.mask);
        EXPECT_EQ(reports[0].editedRange, c.expected.editedRange);
        EXPECT_EQ(reports[0].changeInLength, c.expected.changeInLength);
    }
}

// Replacing nothing with nothing and setting attributes on an empty range both succeed, but
// neither counts as a change, so the end of the batch has nothing to report. An insertion that is
// deleted again does count.
TEST(TextStorageTest, BatchThatChangesNothingReportsNothing)
{
    TextStorage storage(QStringLiteral("abc"));
    const auto reports = collect(storage, [&] {
        storage.beginEditing();
        ASSERT_TRUE(storage.replaceCharacters({1, 0}, QString()).has_value());
        ASSERT_TRUE(storage.setAttributes({2, 0}, colour(1)).has_value());
        storage.endEditing();
    });
    EXPECT_TRUE(reports.empty());
}

TEST(TextStorageTest, SetStringReplacesEverythingInOneBatch)
{
    TextStorage storage(QStringLiteral("abc"));
    ASSERT_TRUE(storage.setAttributes({0, 3}, colour(2)));
    const auto reports = collect(storage, [&] { storage.setString(QStringLiteral("hello\nworld")); });
    ASSERT_EQ(reports.size(), 1u);
    // The report covers the whole new text, 11 units, and the change in length is measured from
    // the old one: 11 - 3 = 8. The old attributes are not carried over to the new text.
    EXPECT_EQ(reports[0], (Info{characters, {0, 11}, 8}));
    EXPECT_EQ(storage.string(), QStringLiteral("hello\nworld"));
    EXPECT_TRUE(storage.attributes(0).isEmpty());
    EXPECT_EQ(storage.lineCount(), 2);
}

// --- Observers ---------------------------------------------------------------------------------

TEST(TextStorageTest, AStringWithRoomToGrowIsTakenWithoutACopy)
{
    QString text = QStringLiteral("line one\nline two");
    // Both the spare room and the move below are needed: without the move, this variable would
    // still share the characters. The address is noted after reserve(), which may itself move
    // them.
    text.reserve(text.size() + TextStorage::roomToGrow(text.size()));
    const QChar *memory = text.constData();
    TextStorage storage;
    storage.setString(std::move(text));
    EXPECT_EQ(storage.contiguousText().data(), memory);
    EXPECT_EQ(storage.lineCount(), 2);
    ASSERT_TRUE(storage.replaceCharacters({4, 0}, QStringLiteral("!\n")));
    EXPECT_EQ(storage.string(), QStringLiteral("line!\n one\nline two"));
    // The inserted break makes the lines "line!", " one" and "line two". The second starts at 6
    // and is 5 units long with its break, so the third starts at 11.
    EXPECT_EQ(storage.lineStart(2), 11);

    // A long text too, whose capacity is exactly the room asked for.
    QString longText;
    const qsizetype longLength = 8 << 20;
    longText.reserve(longLength + TextStorage::roomToGrow(longLength));
    longText.resize(longLength, u'x');
    const QChar *longMemory = longText.constData();
    TextStorage large;
    large.setString(std::move(longText));
    EXPECT_EQ(large.contiguousText().data(), longMemory);

    // A string someone else still holds is copied, so edits never reach the other holder.
    QString shared = QStringLiteral("abc");
    // The room is there this time, so it is the sharing with the other two strings that calls for
    // the copy.
    shared.reserve(4096);
    const QString keeper = shared;
    TextStorage other(shared);
    ASSERT_TRUE(other.replaceCharacters({0, 1}, QStringLiteral("X")));
    EXPECT_EQ(other.string(), QStringLiteral("Xbc"));
    EXPECT_EQ(keeper, QStringLiteral("abc"));
    EXPECT_EQ(shared, QStringLiteral("abc"));
}

TEST(TextStorageTest, CharacterChangesAreAnnouncedWhileTheOldTextStands)
{
    TextStorage storage(QStringLiteral("abc"));
    QStringList seen;
    // The slot runs within the signal's emission, so string() gives the text before the change.
    // The two entries expected come from the replacement and setString(); the attribute change,
    // the refused range and the empty replacement add none.
    QObject::connect(&storage, &TextStorage::willChangeCharacters, &storage, [&] { seen << storage.string(); });
    ASSERT_TRUE(storage.replaceCharacters({1, 1}, QStringLiteral("X")));
    storage.setString(QStringLiteral("new"));
    ASSERT_TRUE(storage.setAttributes({0, 1}, colour(1)));
    EXPECT_FALSE(storage.replaceCharacters({5, 1}, QStringLiteral("Y")));
    ASSERT_TRUE(storage.replaceCharacters({0, 0}, QString()));
    EXPECT_EQ(seen, QStringList({QStringLiteral("abc"), QStringLiteral("aXc")}))
        << "only changes of characters that happen, each before it happens";
}

// Gathering the text in one piece moves the characters after the last edit: whoever reads them
// where they lie hears of it first, and only when they move.
TEST(TextStorageTest, GatheringTheTextInOnePieceIsAnnouncedWhenItMovesCharacters)
{
    TextStorage storage(QStringLiteral("abcdef"));
    int announced = 0;
    QObject::connect(&storage, &TextStorage::willChangeCharacters, &storage, [&] { ++announced; });
    EXPECT_EQ(storage.contiguousText(), u"abcdef");
    EXPECT_EQ(announced, 0);
    ASSERT_TRUE(storage.replaceCharacters({2, 0}, QStringLiteral("X")));
    // The insertion has been announced as well, so the count starts again to measure the gathering
    // alone. The second call finds the text already in one piece and announces nothing.
    announced = 0;
    EXPECT_EQ(storage.contiguousText(), u"abXcdef");
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(storage.contiguousText(), u"abXcdef");
    EXPECT_EQ(announced, 1);
}

TEST(TextStorageTest, ObserverMayChangeAttributesButNotCharacters)
{
    TextStorage storage(QStringLiteral("hello world"));
    std::vector<Info> reports;
    // Stays empty if the observer never gets as far as trying the edit, which the check below
    // tells apart from an edit that was let through.
    std::optional<bool> characterEditRefused;
    // The attributes set here cause a second report, which reaches this same observer. The return
    // for reports without character changes ends that chain; without it each report would lead to
    // another.
    QObject::connect(&storage, &TextStorage::didProcessEditing, [&](const Info &info) {
        reports.push_back(info);
        if (!(info.mask & TextEditKind::characters))
            return;
        EXPECT_TRUE(storage.isProcessingEditing());
        const auto refused = storage.replaceCharacters({0, 1}, QStringLiteral("J"));
        characterEditRefused = !refused.has_value() && !refused.error().message.isEmpty();
        storage.beginEditing();
        EXPECT_TRUE(storage.setAttributes(info.editedRange, colour(3)).has_value());
        storage.endEditing();
    });
    ASSERT_TRUE(storage.replaceCharacters({6, 5}, QStringLiteral("there")).has_value());
    EXPECT_EQ(characterEditRefused, std::optional<bool>(true));
    EXPECT_EQ(storage.string(), QStringLiteral("hello there"));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (Info{characters, {6, 5}, 0}));
    EXPECT_EQ(reports[1], (Info{attributesOnly, {6, 5}, 0}));
    EXPECT_EQ(storage.attributes(7), colour(3));
    EXPECT_FALSE(storage.isProcessingEditing());
}

// --- Invalid ranges ----------------------------------------------------------------------------

TEST(TextStorageTest, InvalidRangesAreRefusedWithoutChange)
{
    constexpr qsizetype huge = std::numeric_limits<qsizetype>::max();
    // {11, 0} is empty but starts past the end, while {10, 0} would be a valid insertion point.
    // {5, 6} ends one unit too far, and {-5, 10} ends inside the text though it starts before it.
    // In {1, huge} location plus length overflows, so a bounds check must not rest on that sum.
    const TextRange invalid[] = {
        {-1, 1}, {0, -1}, {11, 0}, {5, 6}, {huge, 1}, {1, huge}, {-5, 10}, {std::numeric_limits<qsizetype>::min(), 0},
    };
    for (const TextRange &range : invalid) {
        SCOPED_TRACE(QStringLiteral("%1+%2").arg(range.location).arg(range.length).toStdString());
        TextStorage storage(QStringLiteral("0123456789"));
        ASSERT_TRUE(storage.setAttributes({0, 10}, colour(1)));
        const auto reports = collect(storage, [&] {
            EXPECT_FALSE(storage.replaceCharacters(range, QStringLiteral("x")).has_value());
            EXPECT_FALSE(storage.setAttributes(range, colour(2)).has_value());
            EXPECT_FALSE(storage.addAttribute(TextAttributeKey::link, QStringLiteral("a"), range).has_value());
            EXPECT_FALSE(storage.addAttributes(range, colour(2)).has_value());
            EXPECT_FALSE(storage.removeAttribute(TextAttributeKey::foregroundColor, range).has_value());
            EXPECT_FALSE(storage.substring(range).has_value());
            // The enumerations return nothing that is checked here, so a refusal shows in the
            // visitor never being called.
            int visits = 0;
            storage.enumerateChunks(range, [&](QStringView, qsizetype) { return ++visits > 0; });
            storage.enumerateAttributeRuns(range, [&](TextRange, const TextAttributes &) { return ++visits > 0; });
            EXPECT_EQ(visits, 0);
        });
        EXPECT_TRUE(reports.empty());
        EXPECT_EQ(storage.string(), QStringLiteral("0123456789"));
        // A single run over all ten units shows that no refused call split or recoloured part of
        // the text.
        TextRange run;
        EXPECT_EQ(storage.attributes(4, &run), colour(1));
        EXPECT_EQ(run, (TextRange{0, 10}));
    }
    TextStorage storage(QStringLiteral("ab"));
    EXPECT_TRUE(storage.attributes(2).isEmpty());
    EXPECT_TRUE(storage.attributes(-1).isEmpty());
    EXPECT_EQ(storage.characterAt(2), QChar());
    EXPECT_EQ(storage.characterAt(-1), QChar());
}

// --- Attributes --------------------------------------------------------------------------------

TEST(TextStorageTest, InsertedTextTakesNeighbouringAttributes)
{
    // New text takes the attributes of the first character it replaces: {3, 1} gives colour 2. A
    // pure insertion takes those of the character before it, so {3, 0} gives colour 1. At the very
    // start there is none before, and the character that follows decides.
    struct Case {
        TextRange range;
        TextAttributes expected;
    };
    // "aaabbb": the first three characters carry colour 1, the rest colour 2.
    const Case cases[] = {
        {{3, 0}, colour(1)}, {{3, 1}, colour(2)}, {{0, 0}, colour(1)}, {{6, 0}, colour(2)}, {{2, 2}, colour(1)},
    };
    for (const Case &c : cases) {
        TextStorage storage(QStringLiteral("aaabbb"));
        ASSERT_TRUE(storage.setAttributes({0, 3}, colour(1)));
        ASSERT_TRUE(storage.setAttributes({3, 3}, colour(2)));
        ASSERT_TRUE(storage.replaceCharacters(c.range, QStringLiteral("XY")));
        EXPECT_EQ(storage.attributes(c.range.location), c.expected);
        EXPECT_EQ(storage.attributes(c.range.location + 1), c.expected);
    }
    TextStorage empty;
    ASSERT_TRUE(empty.replaceCharacters({0, 0}, QStringLiteral("new")));
    EXPECT_TRUE(empty.attributes(0).isEmpty());
}

TEST(TextStorageTest, AddAndRemoveAttributesKeepOtherKeys)
{
    TextStorage storage(QStringLiteral("0123456789"));
    // The link covers 2 to 8 and the colour 0 to 5, so both hold from 2 to 5, the run {2, 3} found
    // at offset 3.
    ASSERT_TRUE(storage.addAttribute(TextAttributeKey::link, QStringLiteral("https://x"), {2, 6}));
    ASSERT_TRUE(storage.addAttributes({0, 5}, colour(4)));
    TextAttributes both = colour(4);
    both.insert(TextAttributeKey::link, QStringLiteral("https://x"));
    TextRange run;
    EXPECT_EQ(storage.attributes(3, &run), both);
    EXPECT_EQ(run, (TextRange{2, 3}));
    // The range also takes in characters without a link, which is no error. With the link gone, 0
    // to 2 and 2 to 5 carry equal attributes and are found as one run, {0, 5}.
    ASSERT_TRUE(storage.removeAttribute(TextAttributeKey::link, {0, 10}));
    EXPECT_EQ(storage.attributes(3, &run), colour(4));
    EXPECT_EQ(run, (TextRange{0, 5}));
    EXPECT_EQ(storage.attribute(TextAttributeKey::foregroundColor, 7), QVariant());
    std::vector<std::pair<TextRange, TextAttributes>> runs;
    // Runs are cut to the range asked for: {0, 5} is seen as {3, 2}. The stretch without
    // attributes is visited too, with an empty dictionary.
    storage.enumerateAttributeRuns({3, 5}, [&](TextRange r, const TextAttributes &a) {
        runs.emplace_back(r, a);
        return true;
    });
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0], std::make_pair(TextRange{3, 2}, colour(4)));
    EXPECT_EQ(runs[1], std::make_pair(TextRange{5, 3}, TextAttributes()));
}

TEST(TextStorageTest, DictionariesNoLongerUsedAreDropped)
{
    TextStorage storage(QStringLiteral("0123456789"));
    ASSERT_TRUE(storage.setAttributes({0, 5}, colour(1)));
    const qsizetype before = storage.memoryUsage();
    // Each pass replaces the link of the same five characters, so only the last dictionary is
    // still in use. The limit of 4 MiB leaves about 104 bytes for each of the 40000 links, too
    // little room for keeping them all.
    for (int i = 0; i < 40000; ++i)
        ASSERT_TRUE(storage.addAttribute(TextAttributeKey::link, QStringLiteral("https://example.org/%1").arg(i), {5, 5}));
    EXPECT_LT(storage.memoryUsage() - before, 4 * 1024 * 1024);
    EXPECT_EQ(storage.attributes(2), colour(1));
    EXPECT_EQ(storage.attribute(TextAttributeKey::link, 7), QVariant(QStringLiteral("https://example.org/39999")));
    // This link was set early in the loop and replaced since. Using it again, now beside a colour,
    // must give the right values even though its first dictionary is out of use.
    ASSERT_TRUE(storage.addAttribute(TextAttributeKey::link, QStringLiteral("https://example.org/1"), {0, 1}));
    EXPECT_EQ(storage.attribute(TextAttributeKey::link, 0), QVariant(QStringLiteral("https://example.org/1")));
    EXPECT_EQ(storage.attribute(TextAttributeKey::foregroundColor, 0), colour(1).value(TextAttributeKey::foregroundColor));
}


TEST(TextStorageTest, RandomEditsMatchPlainStringModel)
{
    const QString keys[] = {TextAttributeKey::foregroundColor, TextAttributeKey::textStyle, TextAttributeKey::link};
    struct Case {
        unsigned seed;
        // Pieces of the starting text: a large one keeps edits far apart.
        int initialPieces;
        // Phases last 250 steps, so 2000 steps go through four growing and four shrinking ones;
        // 600 steps grow, shrink and begin to grow again.
        int steps;
    };
    const Case cases[] = {{1, 40, 2000}, {2, 40, 2000}, {3, 40, 2000}, {4, 20000, 600}};
    bool sawEmptyText = false;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.seed);
        RandomEdits random(c.seed);
        Model model;
        // One call adds text for 40 pieces at a time: 40 pieces take one call, 20000 take 500.
        for (int piece = 0; piece < c.initialPieces; piece += 40)
            model.text += random.text(40);
        // The model keeps one dictionary for each UTF-16 unit, so this list must be as long as the
        // text.
        model.attributes.assign(size_t(model.text.size()), {});
        TextStorage storage(model.text);
        std::vector<Info> reports;
        QObject::connect(&storage, &TextStorage::didProcessEditing, [&](const Info &info) { reports.push_back(info); });

        for (int step = 0; step < c.steps; ++step) {
            const QString before = model.text;
            const bool batch = random.below(4) == 0;
            if (batch)
                storage.beginEditing();
            bool charactersChanged = false;
            for (int op = 0, ops = batch ? 1 + random.below(4) : 1; op < ops; ++op) {
                const int kind = random.below(10);
                // Read again for each edit, since the ones before it in the batch may have changed
                // the length and the next range has to fit the text as it is now.
                const qsizetype length = model.text.size();
                if (kind < 5) {
                    // Growing and shrinking phases alternate, so the text also passes through
                    // empty and nearly empty states.
                    const bool shrinking = (step / 250) % 2 == 1;
                    const TextRange range = random.range(length, shrinking ? 80 : kind == 0 ? 20 : 4);
                    const QString replacement = random.text(kind == 1 ? 0 : shrinking ? 1 : 12);
                    ASSERT_TRUE(storage.replaceCharacters(range, replacement).has_value());
                    model.replace(range, replacement);
                    // Only an empty text put in place of an empty range leaves this as it was.
                    // Replacing characters by equal ones counts as a change, as it does in the
                    // report's mask.
                    charactersChanged = charactersChanged || !range.isEmpty() || !replacement.isEmpty();
                } else {
                    const TextRange range = random.range(length, 30);
                    const QString &key = keys[random.below(3)];
                    const QVariant value = QStringLiteral("v%1").arg(random.below(4));
                    if (kind == 5) {
                        const TextAttributes attributes = colour(random.below(5));
                        ASSERT_TRUE(storage.setAttributes(range, attributes).has_value());
                        std::fill_n(model.attributes.begin() + range.location, range.length, attributes);
                    } else if (kind <= 7) {
                        ASSERT_TRUE(storage.addAttribute(key, value, range).has_value());
                        for (qsizetype k = range.location; k < range.end(); ++k)
                            model.attributes[size_t(k)].insert(key, value);
                    } else if (kind == 8) {
                        const TextAttributes added{{key, value}, {TextAttributeKey::textStyle, QStringLiteral("s")}};
                        ASSERT_TRUE(storage.addAttributes(range, added).has_value());
                        for (qsizetype k = range.location; k < range.end(); ++k)
                            model.attributes[size_t(k)].insert(added);
                    } else {
                        ASSERT_TRUE(storage.removeAttribute(key, range).has_value());
                        for (qsizetype k = range.location; k < range.end(); ++k)
                            model.attributes[size_t(k)].remove(key);
                    }
                }
            }
            reports.clear();
            if (batch)
                storage.endEditing();
            ASSERT_LE(reports.size(), 1u);
            if (!reports.empty()) {
                // Whatever the batch did, the text outside the reported range is unchanged.
                const Info &info = reports.front();
                ASSERT_EQ(info.changeInLength, model.text.size() - before.size());
                ASSERT_EQ(bool(info.mask & TextEditKind::characters), charactersChanged);
                ASSERT_TRUE(info.editedRange.fitsIn(model.text.size()));
                ASSERT_EQ(model.text.left(info.editedRange.location), before.left(info.editedRange.location));
                // The end is compared by its length, since its offsets may have shifted. If ten
                // units become eleven with {2, 7} reported, 11 - 9 = 2 units must match at the end
                // of both texts.
                const qsizetype after = model.text.size() - info.editedRange.end();
                ASSERT_EQ(model.text.right(after), before.right(after));
            }
            expectSameAsModel(storage, model, random);
            // Gathering the text in one piece moves the gap; later edits must not notice.
            if (step % 7 == 0) {
                ASSERT_EQ(storage.contiguousText(), model.text);
            }
            if (step % 50 == 0)
                expectAllLinesAndRunsAsModel(storage, model);
            sawEmptyText = sawEmptyText || model.text.isEmpty();
        }
    }
    // Guards the test itself: if other seeds, sizes or phases kept the text from ever running
    // empty, that state would go untested without notice.
    EXPECT_TRUE(sawEmptyText);
}

// A long text's lines are found in parts side by side; the starts are those of one pass,
// wherever the parts are cut (inside a run of breaks, right after one, in a long line).
TEST(TextStorageTest, TheLineStartsOfALongTextAreThoseOfOnePass)
{
    for (const qsizetype length : {qsizetype(17), qsizetype(5'000'003), qsizetype(21'000'011)}) {
        SCOPED_TRACE(length);
        QString text(length, u'x');
        // Breaks alone, in runs and at both ends.
        for (qsizetype at = 0; at < length; at += 1 + (at * 7919) % 5003)
            text[at] = u'\n';
        // With length 17 the loop sets breaks at 0 and 1, as the next would fall at 2918. This one
        // at 16 makes the expected starts 0, 1, 2 and 17, the last being the empty line at the
        // end.
        text[length - 1] = u'\n';
        std::vector<qsizetype> expected{0};
        for (qsizetype at = 0; at < length; ++at)
            if (text[at] == u'\n')
                expected.push_back(at + 1);
        EXPECT_EQ(TextStorage::lineStartsOf(text), expected);
    }
}

} // namespace
