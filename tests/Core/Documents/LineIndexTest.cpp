/*
 * Checks that a line index holds the offset of each line's first unit and turns an offset into a
 * line number counted from 1. The index is filled in three ways: by scanning a text, by taking the
 * starts a `TextStorage` already has, or by being built on a storage and reading its lines. After
 * a scan, `apply` carries the starts through single edits, and an edit that cannot be right leaves
 * the index stale until the next rebuild. Small cases compare with starts written by hand; long,
 * random and storage cases compare with `freshStarts`, a scan of the final text.
 */
#include "Core/Documents/LineIndex.h"

#include "Text/TextStorage.h"

#include <QRandomGenerator>
#include <QString>

#include <gtest/gtest.h>

namespace {

using Starts = std::vector<qint64>;

// The reference for the other tests: a new index has no earlier starts to reuse, so its answer
// comes from a full scan. It shares `rebuildIfNeeded` with the code under test, which is why the
// tables also spell out starts by hand.
Starts freshStarts(const QString &text)
{
    LineIndex index;
    index.rebuildIfNeeded(text);
    return index.starts();
}

// The text in pieces of at most `size` units, as a storage that is not one block hands it out.
LineIndex::ChunkedText inPieces(const QString &text, qsizetype size)
{
    // The visitor gets each piece with its offset in the whole text and can stop the walk by
    // returning false. With size 13, a range of 30 units from 0 comes as pieces at 0, 13 and 26,
    // the last 4 long. The lambda keeps a reference to `text`, so the string must outlive the
    // result.
    return {text.size(), [&text, size](TextRange range, const std::function<bool(QStringView, qsizetype)> &visitor) {
                for (qsizetype at = range.location; at < range.end(); at += size) {
                    const qsizetype length = std::min(size, range.end() - at);
                    if (!visitor(QStringView(text).sliced(at, length), at))
                        return;
                }
            }};
}

TEST(LineIndexTest, StartsAndLineNumbers)
{
    struct Case {
        QString text;
        Starts starts;
        std::vector<std::pair<qint64, qint64>> lineAt;
    };
    const Case cases[] = {
        {u""_qs, {0}, {{-1, 1}, {0, 1}, {7, 1}}},
        {u"a\nb"_qs, {0, 2}, {{0, 1}, {1, 1}, {2, 2}}},
        {u"a\n"_qs, {0, 2}, {{1, 1}, {2, 2}}},
        {u"a\rb"_qs, {0}, {{2, 1}}},
        {u"a\nb\nc"_qs, {0, 2, 4}, {{-5, 1}, {3, 2}, {4, 3}, {1000, 3}}},
        {u"\n\n"_qs, {0, 1, 2}, {{0, 1}, {1, 2}, {2, 3}}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.text.toStdString());
        LineIndex index;
        EXPECT_TRUE(index.isStale());
        index.rebuildIfNeeded(testCase.text);
        EXPECT_FALSE(index.isStale());
        EXPECT_EQ(index.starts(), testCase.starts);
        EXPECT_EQ(index.lineCount(), qsizetype(testCase.starts.size()));
        for (const auto &[offset, line] : testCase.lineAt)
            EXPECT_EQ(index.lineNumber(offset), line) << "offset " << offset;
    }
}

TEST(LineIndexTest, RebuildReadsLongTextsInPieces)
{
    // Breaks on both sides of every 16-unit block and of the pieces.
    QString text;
    // Line lengths run from 0 to 36 and start over, so breaks fall at shifting places within
    // blocks and pieces. The 2000 breaks give 2001 lines, as the text ends in a break.
    for (int i = 0; i < 2000; ++i)
        text += QString(i % 37, u'x') + u'\n';
    LineIndex index;
    index.rebuildIfNeeded(inPieces(text, 13));
    EXPECT_EQ(index.starts(), freshStarts(text));
    EXPECT_EQ(index.lineCount(), 2001);
}

TEST(LineIndexTest, ApplyKeepsStartsExact)
{
    struct Case {
        const char *what;
        QString before;
        // The range is in the text after the edit, and `delta` is the change in length, so the
        // edit replaced `length - delta` units. In "insert a break", {1, 3} with delta 3 replaced
        // nothing: the new break adds start 3, and the old start 3 moves to 6. In "join three
        // lines", {1, 1} with delta -3 replaced four units, which drops two starts and moves 6 to
        // 3.
        TextRange editedRange;
        qint64 delta;
        QString after;
        Starts starts;
    };
    const Case cases[] = {
        {"insert a break", u"ab\ncd"_qs, {1, 3}, 3, u"ax\nyb\ncd"_qs, {0, 3, 6}},
        {"delete a break", u"ab\ncd"_qs, {2, 0}, -1, u"abcd"_qs, {0}},
        {"replace everything", u"a\nb\nc"_qs, {0, 4}, -1, u"\nxy\n"_qs, {0, 1, 4}},
        {"type at the end", u"a\n"_qs, {2, 1}, 1, u"a\nb"_qs, {0, 2}},
        {"join three lines", u"a\nb\nc\nd"_qs, {1, 1}, -3, u"a-\nd"_qs, {0, 3}},
        {"replace a break by a break", u"a\nb"_qs, {1, 1}, 0, u"a\nb"_qs, {0, 2}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.what);
        LineIndex index;
        index.rebuildIfNeeded(testCase.before);
        index.apply(testCase.editedRange, testCase.delta, testCase.after);
        EXPECT_FALSE(index.isStale());
        EXPECT_EQ(index.starts(), testCase.starts);
        EXPECT_EQ(index.starts(), freshStarts(testCase.after));
    }
}

TEST(LineIndexTest, EditThatDoesNotFitMakesTheIndexStale)
{
    const QString text = u"ab\ncd"_qs;
    // The text has 5 units. {4, 3} would end at 7, {1, 1} with delta 2 would have replaced -1
    // units, and delta -99 would need an earlier text of 104 units where the index had seen 5.
    const std::pair<TextRange, qint64> misfits[] = {
        {{4, 3}, 3},   // runs past the end
        {{-1, 1}, 0},  // before the start
        {{1, 1}, 2},   // replaced a negative length
        {{0, 0}, -99}, // a delta the text cannot have had
    };
    for (const auto &[range, delta] : misfits) {
        LineIndex index;
        index.rebuildIfNeeded(text);
        index.apply(range, delta, text);
        EXPECT_TRUE(index.isStale()) << range.location << "+" << range.length << " delta " << delta;
        // Asked before a rebuild, it answers from what it had; the rebuild makes it exact.
        index.rebuildIfNeeded(text);
        EXPECT_EQ(index.starts(), freshStarts(text));
    }

    LineIndex index;
    index.rebuildIfNeeded(text);
    index.invalidate();
    index.apply({0, 1}, 1, u"xab\ncd"_qs);
    EXPECT_EQ(index.lineNumber(3), 2) << "stale index answers from its old starts";
    index.rebuildIfNeeded(u"xab\ncd"_qs);
    EXPECT_EQ(index.starts(), (Starts{0, 4}));
}

// Many edits, near each other and far apart, against a rescan after each: the deferred shift
// and the gap must never show.
TEST(LineIndexTest, RandomEditsMatchARescan)
{
    // The fixed seed makes a failing step come back on the next run.
    QRandomGenerator random(20240611);
    // Three of the seven units are breaks, so most edits of some length add or remove lines.
    const QString alphabet = u"ab\n\n\u00e9c\n"_qs;
    QString text;
    for (int i = 0; i < 400; ++i)
        text += alphabet[random.bounded(alphabet.size())];
    LineIndex index;
    index.rebuildIfNeeded(text);
    qsizetype cursor = 0;
    for (int step = 0; step < 3000; ++step) {
        // Mostly typing near the last edit, sometimes a jump elsewhere.
        if (random.bounded(10) == 0)
            cursor = random.bounded(text.size() + 1);
        // Moves the cursor by -3 to 3 units, then clamps it, since the last edit may have left it
        // outside the text.
        cursor = std::clamp<qsizetype>(cursor + random.bounded(7) - 3, 0, text.size());
        // Mostly 0 to 2 units, and up to 39 one time in eight, but never more than remain after
        // the cursor.
        const qsizetype removed
            = std::min<qsizetype>(random.bounded(random.bounded(8) == 0 ? 40 : 3), text.size() - cursor);
        QString inserted;
        for (int n = random.bounded(random.bounded(8) == 0 ? 30 : 3); n > 0; --n)
            inserted += alphabet[random.bounded(alphabet.size())];
        text.replace(cursor, removed, inserted);
        // Given in the new text, as `apply` expects: replacing 2 units by 3 makes a range of
        // length 3 with delta 1.
        const TextRange edited{cursor, inserted.size()};
        const qint64 delta = inserted.size() - removed;
        // Alternates between a text in one block and one in pieces of 5 units, so both ways of
        // reading the edited part work on the same starts.
        if (step % 2 == 0)
            index.apply(edited, delta, text);
        else
            index.apply(edited, delta, inPieces(text, 5));
        cursor += inserted.size();
        // Stops at the first mismatch, because later steps build on these starts and would only
        // repeat the error.
        ASSERT_EQ(index.starts(), freshStarts(text)) << "step " << step;
        const qint64 probe = random.bounded(text.size() + 1);
        ASSERT_EQ(index.lineNumber(probe), text.first(probe).count(u'\n') + 1) << "step " << step;
    }
}

TEST(LineIndexTest, StartsTakenFromAStorageAreThoseAScanFinds)
{
    for (const QString &text : {QString(), QStringLiteral("\n"), QStringLiteral("a"), QStringLiteral("a\nbb\n"),
                                QString(1000, u'\n'), QStringLiteral("x\n\ny\r\nz")}) {
        TextStorage storage(text);
        // Edits at both ends leave the storage's starts with a gap and a pending shift.
        ASSERT_TRUE(storage.replaceCharacters({0, 0}, QStringLiteral("q\n")));
        ASSERT_TRUE(storage.replaceCharacters({storage.length(), 0}, QStringLiteral("\nend")));
        LineIndex index;
        index.rebuildIfNeeded(storage);
        EXPECT_FALSE(index.isStale());
        EXPECT_EQ(index.starts(), freshStarts(storage.string())) << text.size();

        // The index goes on from there edit by edit.
        ASSERT_TRUE(storage.replaceCharacters({1, 1}, QStringLiteral("\n\n")));
        // The replaced unit is the break after "q", now two breaks, hence a range of 2 and a delta
        // of 1.
        index.apply({1, 2}, 1, storage.string());
        EXPECT_EQ(index.starts(), freshStarts(storage.string())) << text.size();
    }
}

TEST(LineIndexTest, AnIndexOfAStorageFollowsItsEveryChangeWithoutBeingTold)
{
    TextStorage storage;
    // Declared after the storage it reads from, so it is destroyed first.
    LineIndex index(storage);
    EXPECT_FALSE(index.isStale());
    EXPECT_EQ(index.starts(), Starts{0});
    const struct {
        const char *name;
        // A whole new text when `inserted` is none, else an edit.
        const char *text;
        TextRange replaced;
        const char *inserted;
    } steps[] = {
        {"a new text", "int a;\n\nint b;\nend", {}, nullptr},
        {"a break typed", nullptr, {2, 0}, "x\n"},
        {"breaks replaced, same length", nullptr, {5, 2}, "\n;"},
        {"lines deleted", nullptr, {0, 9}, ""},
        {"another text", "a\nb\nc\nd\n", {}, nullptr},
        {"emptied", "", {}, nullptr},
    };
    for (const auto &step : steps) {
        SCOPED_TRACE(step.name);
        // Tests the pointer, not the content: "lines deleted" inserts an empty string and is still
        // an edit.
        if (step.inserted) {
            ASSERT_TRUE(storage.replaceCharacters(step.replaced, QString::fromLatin1(step.inserted)));
        } else {
            storage.setString(QString::fromLatin1(step.text));
        }
        // Neither `apply` nor a rebuild: the index reads the storage's own lines.
        index.invalidate();
        // An index tied to a storage has no starts of its own to go stale, so `invalidate` leaves
        // it ready to answer.
        EXPECT_FALSE(index.isStale());
        const QString text = storage.string();
        EXPECT_EQ(index.starts(), freshStarts(text));
        EXPECT_EQ(index.lineCount(), text.count(u'\n') + 1);
        // Goes one past each end, so offsets outside the text must give the same lines as in an
        // index that scanned it.
        for (qint64 at = -1; at <= text.size() + 1; ++at) {
            LineIndex free;
            free.rebuildIfNeeded(text);
            EXPECT_EQ(index.lineNumber(at), free.lineNumber(at)) << at;
        }
    }
}

} // namespace
