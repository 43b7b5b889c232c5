/*
 * Checks the diff that takes the rows of a folder view to a new listing through removals,
 * insertions and changes in place. Short spellings are turned into entries,
 * FolderRowsDiff::between compares them, and appliedDiff replays the result to prove that it ends
 * at the listing. The expected runs are also compared exactly, as their order and their row
 * numbers matter when they are applied. Besides returning the diff, between may write kinds
 * already known into the listing it is given.
 */
#include "Core/Folders/FolderRowsDiff.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace {

using RowRun = FolderRowsDiff::Run;

// Rows spelled "name" for a file and "name/" for a folder, under "/f"; a file's kind is text
// unless its name ends in "?" (left open) or "!" (binary).
FileTreeEntry diffEntryFor(const QString &spelled)
{
    // The ending is a marker and not part of the name: "b!" gives the path /f/b with a binary
    // kind. So "b" and "b!" are the same file with different kinds, and "c" and "c/" share a path
    // but differ in being a folder.
    QString name = spelled;
    FileTreeEntry entry;
    entry.isDirectory = name.endsWith(u'/');
    if (name.endsWith(u'?'))
        entry.kind = FileKind::unknown;
    if (name.endsWith(u'!'))
        entry.kind = FileKind::binary;
    // A folder needs its own test here because its kind says nothing about the slash.
    if (entry.isDirectory || entry.kind != FileKind::text)
        name.chop(1);
    entry.url = QUrl::fromLocalFile(QStringLiteral("/f/") + name);
    return entry;
}

QList<FileTreeEntry> diffEntriesFor(const QStringList &spelled)
{
    QList<FileTreeEntry> entries;
    for (const QString &name : spelled)
        entries << diffEntryFor(name);
    return entries;
}

// The rows after taking the diff in as the model does: removals, insertions, changes.
QList<FileTreeEntry> appliedDiff(QList<FileTreeEntry> rows, const FolderRowsDiff &diff, const QList<FileTreeEntry> &listing)
{
    // Runs are numbered by the old rows and come last first, so removing one does not shift those
    // still to come. For a b c d e, {4, 1} takes e and then {1, 2} takes b and c, leaving a d.
    for (const RowRun &run : diff.removals)
        rows.remove(run.row, run.count);
    // Runs are numbered by the new listing and come in rising order. For b d, inserting at 0, 2
    // and 4 gives a b d, then a b c d, then a b c d e, each item landing at its final row.
    for (const RowRun &run : diff.insertions)
        for (qsizetype index = run.row; index < run.row + run.count; ++index)
            rows.insert(index, listing[index]);
    // Applied last, when the rows already match the listing in number and position, so one index
    // serves both.
    for (const qsizetype row : diff.changes)
        rows[row] = listing[row];
    return rows;
}

// Removals count in the rows before. Insertions and changes count in the rows after.
struct RowsDiffCase {
    const char *name;
    QStringList before;
    QStringList after;
    QList<RowRun> removals;
    QList<RowRun> insertions;
    QList<qsizetype> changes;
};

TEST(FolderRowsDiffTest, TakesTheRowsToTheListingInContiguousRuns)
{
    // In the rename case b is removed from row 1, which leaves a c, and d goes in at row 2. An
    // item that became a folder is not changed in place, because folders sort first: it leaves row
    // 2 and comes back at row 1.
    const RowsDiffCase cases[] = {
        {"a first listing is one insertion", {}, {"a/", "b", "c"}, {}, {{0, 3}}, {}},
        {"nothing changed", {"a/", "b", "c"}, {"a/", "b", "c"}, {}, {}, {}},
        {"one file added", {"a", "c"}, {"a", "b", "c"}, {}, {{1, 1}}, {}},
        {"files added together are one run", {"a", "z"}, {"a", "m1", "m2", "m3", "z"}, {}, {{1, 3}}, {}},
        {"files added apart are runs of their own", {"b", "d"}, {"a", "b", "c", "d", "e"}, {}, {{0, 1}, {2, 1}, {4, 1}}, {}},
        {"one file removed", {"a", "b", "c"}, {"a", "c"}, {{1, 1}}, {}, {}},
        {"removals go from the last run", {"a", "b", "c", "d", "e"}, {"a", "d"}, {{4, 1}, {1, 2}}, {}, {}},
        {"a rename is a removal and an insertion", {"a", "b", "c"}, {"a", "c", "d"}, {{1, 1}}, {{2, 1}}, {}},
        {"an item that became a folder moves", {"b/", "a", "c"}, {"b/", "c/", "a"}, {{2, 1}}, {{1, 1}}, {}},
        {"everything went", {"a", "b"}, {}, {{0, 2}}, {}, {}},
        {"a kind that changed is changed in place", {"a", "b"}, {"a", "b!"}, {}, {}, {1}},
    };
    for (const RowsDiffCase &test : cases) {
        SCOPED_TRACE(test.name);
        const QList<FileTreeEntry> before = diffEntriesFor(test.before);
        // Not const, as between can fill in kinds that the old rows had settled.
        QList<FileTreeEntry> listing = diffEntriesFor(test.after);
        const FolderRowsDiff diff = FolderRowsDiff::between(FolderRowsDiff::rowsOf(before), listing);
        EXPECT_EQ(diff.removals, test.removals);
        EXPECT_EQ(diff.insertions, test.insertions);
        EXPECT_EQ(diff.changes, test.changes);
        // Compares complete entries, so a wrong kind or folder flag fails here even when the runs
        // look right.
        EXPECT_EQ(appliedDiff(before, diff, listing), listing);
        EXPECT_EQ(diff.isEmpty(), test.removals.isEmpty() && test.insertions.isEmpty() && test.changes.isEmpty());
    }
}

// A file listed again is left open by its name each time; the kind its row settled stays.
TEST(FolderRowsDiffTest, AKindSettledBeforeIsKeptForAFileListedAgain)
{
    QList<FileTreeEntry> before = diffEntriesFor({"a?", "b?"});
    // Settles a only. The row for b stays open, so there is no kind to hand on for it.
    before[0].kind = FileKind::binary;
    QList<FileTreeEntry> listing = diffEntriesFor({"a?", "b?", "c?"});

    const FolderRowsDiff diff = FolderRowsDiff::between(FolderRowsDiff::rowsOf(before), listing);

    // between copied the settled kind into the listing. Without that, replacing the rows by the
    // listing would lose it and the file would have to be read again.
    EXPECT_EQ(listing[0].kind, FileKind::binary);
    EXPECT_EQ(listing[1].kind, FileKind::unknown);
    EXPECT_EQ(listing[2].kind, FileKind::unknown);
    // With the kind carried over, old row and listing agree, so there is nothing to redraw.
    EXPECT_TRUE(diff.changes.isEmpty());
    EXPECT_EQ(diff.insertions, (QList<RowRun>{{2, 1}}));
}

// Rows the sort cannot tell apart may come back in another order; the diff still ends at the
// listing.
TEST(FolderRowsDiffTest, RowsThatCameBackInAnotherOrderEndAtTheListing)
{
    const QList<FileTreeEntry> before = diffEntriesFor({"a", "b", "c", "d"});
    // b and c have changed places while the set of files is the same.
    QList<FileTreeEntry> listing = diffEntriesFor({"a", "c", "b", "d"});

    const FolderRowsDiff diff = FolderRowsDiff::between(FolderRowsDiff::rowsOf(before), listing);

    EXPECT_EQ(appliedDiff(before, diff, listing), listing);
    // Moving one row is enough: one removal and one insertion.
    EXPECT_EQ(diff.removals.size() + diff.insertions.size(), 2);
}

// A large folder with many files added at one place, as another program writes them.
TEST(FolderRowsDiffTest, TenThousandFilesAddedTogetherAreOneRun)
{
    QStringList before;
    // Padding to six digits keeps the names in number order, from file000000 to file019999.
    for (int index = 0; index < 20000; ++index)
        before << QStringLiteral("file%1").arg(index, 6, 10, QLatin1Char('0'));
    QStringList after = before;
    // The new names start with file004999x, so they belong right after file004999 at row 4999.
    // They fill rows 5000 to 14999 and push file005000 to row 15000.
    for (int index = 0; index < 10000; ++index)
        after.insert(5000 + index, QStringLiteral("file%1x").arg(4999, 6, 10, QLatin1Char('0')) + QString::number(index));
    const QList<FileTreeEntry> rows = diffEntriesFor(before);
    QList<FileTreeEntry> listing = diffEntriesFor(after);

    const FolderRowsDiff diff = FolderRowsDiff::between(FolderRowsDiff::rowsOf(rows), listing);

    EXPECT_TRUE(diff.removals.isEmpty());
    // One run instead of 10000 separate ones, so the model can take in the whole addition with a
    // single insertion.
    EXPECT_EQ(diff.insertions, (QList<RowRun>{{5000, 10000}}));
}

} // namespace
