/*
 * Exercises the bookmark library over a real Bookmarks.json in a folder of the test's own: reading
 * and repairing, edits, moves, search, changes on disk and the order of saves. Tests about
 * persistence put raw JSON in place or edit through one library, call waitForWrites, and then open
 * a second library on the same folder to see what reached the disk. Tests about the tree alone use
 * a default-constructed library and look at its items directly.
 */
#include "Core/Bookmarks/BookmarkFile.h"
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Platform/SerialQueue.h"
#include "support/EmptyFile.h"
#include "support/IsolatedTest.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// A library kept in the test's own folder, written and read through its real file.
class BookmarkLibraryTest : public IsolatedTest {
protected:
    QString folder() const { return pathFor(QStringLiteral("data")); }
    QString filePath() const { return folder() + QStringLiteral("/Bookmarks.json"); }

    // ASSERT_TRUE returns from this helper only, so after a failed open the calling test carries
    // on with the failure recorded. The file is closed on return, which puts the bytes on disk
    // before a library reads them.
    void writeFile(const QByteArray &bytes) const
    {
        QDir().mkpath(folder());
        QFile file(filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // A file that cannot be opened gives the same empty array as a file without bytes.
    QByteArray fileBytes(const QString &path) const
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Each call builds a separate library, so what it holds comes from the file and not from
    // another instance's memory. Edits made through an earlier one must be waited for first.
    std::unique_ptr<BookmarkLibrary> open() const { return std::make_unique<BookmarkLibrary>(folder(), nullptr); }
    QUrl emptyFile(const QString &relative) const { return makeEmptyFile(pathFor(relative)); }
    // Flattens the tree in the order walk visits it: a folder, then what is in it, then the
    // folder's next sibling. The expected lists below depend on that order.
    QStringList names(const QList<BookmarkItem> &items) const
    {
        QStringList found;
        BookmarkLibrary::walk(items, [&found](const BookmarkItem &item) { found << item.name; });
        return found;
    }
    QStringList setAsideFiles() const
    {
        return QDir(folder()).entryList({QStringLiteral("Bookmarks.json.unreadable-*")}, QDir::Files);
    }
};

// A folder nested `levels` deep, the innermost holding one file.
QJsonObject nested(int levels)
{
    // The number in the name is the height left, not the depth: nested(9) is "level 9" on the
    // outside, and "level 1" sits at depth 9 around the file. `levels` must be at least 1, because
    // the recursion ends only at exactly 1.
    QJsonObject item{{"name", QStringLiteral("level %1").arg(levels)}, {"children", QJsonArray{}}};
    if (levels == 1)
        item["children"] = QJsonArray{QJsonObject{{"name", "deep"}, {"path", "/deep.txt"}}};
    else
        item["children"] = QJsonArray{nested(levels - 1)};
    return item;
}

// Both top-level keys are required by the reader: the noVersion and noItems cases leave out one
// each, and the file is set aside.
QByteArray fileOf(const QJsonArray &items, int version = 1)
{
    return QJsonDocument(QJsonObject{{"version", version}, {"items", items}}).toJson();
}

} // namespace

struct ReadCase {
    const char *name;
    // nullopt means no file is written at all; an empty array means a file of zero bytes exists.
    std::optional<QByteArray> bytes;
    // Counts top-level items only, not what lies inside folders.
    qsizetype items;
    bool readOnly;
    // The file held bookmarks the program could not read: they are kept aside.
    bool setAside;
};

class BookmarkReading : public BookmarkLibraryTest, public ::testing::WithParamInterface<ReadCase> {};

// Reads the file, then makes one edit, because the save after an edit is the moment when the old
// bytes could be lost.
TEST_P(BookmarkReading, ReadsRepairsOrSetsAsideAndNeverLosesWhatWasThere)
{
    const ReadCase &c = GetParam();
    if (c.bytes)
        writeFile(*c.bytes);
    auto library = open();
    EXPECT_EQ(library->items().size(), c.items);
    EXPECT_EQ(library->isReadOnly(), c.readOnly);
    EXPECT_EQ(library->setAsidePath().has_value(), c.setAside);

    QSignalSpy refused(library.get(), &BookmarkLibrary::editRefused);
    library->addFolder(QStringLiteral("Added"));
    // Without this wait the comparisons below could look at the folder before the save has
    // happened.
    library->waitForWrites();
    if (c.readOnly) {
        // Refused and said so, rather than kept in memory and lost at the next launch.
        EXPECT_EQ(refused.size(), 1);
        EXPECT_EQ(library->items().size(), c.items);
        // Raw bytes are compared, so even a rewrite with the same meaning would fail.
        EXPECT_EQ(fileBytes(filePath()), *c.bytes);
        return;
    }
    EXPECT_EQ(refused.size(), 0);
    // Read through a fresh library, so the added folder must be on disk: 2 + 1 items for
    // onlyNames, 0 + 1 after a file was set aside.
    EXPECT_EQ(open()->items().size(), c.items + 1);
    if (c.setAside) {
        // Asserted rather than expected, since first() on the next line needs a list that is not
        // empty.
        ASSERT_EQ(setAsideFiles().size(), 1);
        EXPECT_EQ(fileBytes(folder() + QLatin1Char('/') + setAsideFiles().first()), *c.bytes);
    } else {
        EXPECT_TRUE(setAsideFiles().isEmpty());
    }
}

// A missing or empty file starts an empty library with nothing to set aside, while one value of
// the wrong type sets aside the whole file instead of dropping one item. An absent or null id is
// accepted, as onlyNames shows. A newer version is still displayed, but edits to it are refused.
// The names become test names, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, BookmarkReading,
    ::testing::Values(
        ReadCase{"missing", std::nullopt, 0, false, false},
        ReadCase{"empty", QByteArray(), 0, false, false},
        ReadCase{"notJson", "{ not json", 0, false, true},
        ReadCase{"noVersion", R"({"items": []})", 0, false, true},
        ReadCase{"noItems", R"({"version": 1})", 0, false, true},
        ReadCase{"badUUID", R"({"version": 1, "items": [{"id": "nope", "name": "a"}]})", 0, false, true},
        ReadCase{"wrongType", R"({"version": 1, "items": [{"name": 12}]})", 0, false, true},
        ReadCase{"wrongChildren", R"({"version": 1, "items": [{"name": "a", "children": {}}]})", 0, false, true},
        ReadCase{"onlyNames", R"({"version": 1, "items": [{"name": "f", "path": "/f.txt"}, {"name": "d", "id": null}]})", 2,
                 false, false},
        ReadCase{"newerVersion", R"({"version": 2, "items": [{"name": "later", "path": "/x.txt", "future": 1}]})", 1,
                 true, false}),
    [](const ::testing::TestParamInfo<ReadCase> &info) { return std::string(info.param.name); });

TEST_F(BookmarkLibraryTest, ReadingRepairsDuplicatesDepthChildrenAndNames)
{
    const QUrl real = emptyFile(QStringLiteral("real/notes.txt"));
    // Gives the same folder a second path, so link/notes.txt and real/notes.txt are one file
    // spelled in two ways.
    ASSERT_TRUE(QFile::link(pathFor("real"), pathFor("link")));
    // One repair per item. The unnamed file takes its file name, and the unnamed folder becomes
    // "Folder" and loses "dup", which points to the file already bookmarked through the link. An
    // item with a path loses its children. A name of blanks is kept here, although rename ignores
    // one.
    const QJsonArray items{
        QJsonObject{{"name", "A"}, {"children", QJsonArray{QJsonObject{{"name", ""}, {"path", pathFor("link/notes.txt")}}}}},
        QJsonObject{{"name", ""}, {"children", QJsonArray{QJsonObject{{"name", "dup"}, {"path", real.toLocalFile()}}}}},
        QJsonObject{{"name", "file"}, {"path", "/f.txt"},
                    {"children", QJsonArray{QJsonObject{{"name", "hidden"}, {"path", "/hidden.txt"}}}}},
        QJsonObject{{"name", "   "}, {"path", "/blank.txt"}},
        nested(9)};
    writeFile(fileOf(items));
    auto library = open();
    // Level 9 goes with everything in it; level 8 stays, empty.
    EXPECT_EQ(names(library->items()),
              (QStringList{"A", "notes.txt", "Folder", "file", "   ", "level 9", "level 8", "level 7", "level 6",
                           "level 5", "level 4", "level 3", "level 2"}));
    // The stored path goes through the link, yet the bookmark is found under either spelling.
    EXPECT_TRUE(library->item(real).has_value());
    EXPECT_TRUE(library->contains(QUrl::fromLocalFile(pathFor("link/notes.txt"))));
    EXPECT_FALSE(library->contains(QUrl::fromLocalFile("/hidden.txt")));
}

TEST_F(BookmarkLibraryTest, EditsAreSavedAsTheFileIsSpecified)
{
    auto library = open();
    const QUrl plan = emptyFile(QStringLiteral("docs/plan.txt"));
    // Surrounding blanks are trimmed from a new folder's name, and the empty name given to the
    // inner folder turns into "New Folder".
    const auto work = library->addFolder(QStringLiteral("  Work "));
    ASSERT_TRUE(work);
    const auto inner = library->addFolder(QString(), work->id);
    ASSERT_TRUE(inner);
    const auto bookmark = library->add(plan, inner->id);
    ASSERT_TRUE(bookmark);
    library->rename(bookmark->id, QStringLiteral(" Plan "));
    // A blank name is ignored, so the bookmark is still called "Plan" when it is read back.
    library->rename(bookmark->id, QStringLiteral("   "));
    library->setExpanded(work->id, false);
    library->waitForWrites();

    auto reread = open();
    EXPECT_EQ(reread->items(), library->items());
    EXPECT_EQ(names(reread->items()), (QStringList{"Work", "New Folder", "Plan"}));
    const QJsonObject saved = QJsonDocument::fromJson(fileBytes(filePath())).object();
    EXPECT_EQ(saved.value("version").toInt(), 1);
    const QJsonObject folder = saved.value("items").toArray().first().toObject();
    EXPECT_FALSE(folder.contains("path"));
    // QUuid writes lower-case digits, while the file holds them in upper case.
    EXPECT_EQ(folder.value("id").toString(), work->id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_FALSE(folder.value("isExpanded").toBool());
    const QJsonObject file =
        folder.value("children").toArray().first().toObject().value("children").toArray().first().toObject();
    EXPECT_EQ(file.value("path").toString(), plan.toLocalFile());
    EXPECT_EQ(file.value("children").toArray().size(), 0);
    // Keys sorted, one per line.
    EXPECT_LT(fileBytes(filePath()).indexOf("\"items\""), fileBytes(filePath()).indexOf("\"version\""));
}

// Follows one bookmark in and out of a folder, then tries moves around the limit of eight levels.
// The steps share one tree, so their order matters.
TEST_F(BookmarkLibraryTest, TogglingMovingAndTheNestingLimit)
{
    BookmarkLibrary library;
    const QUrl file = emptyFile(QStringLiteral("a.txt"));
    auto folder = library.addFolder(QStringLiteral("F"));
    ASSERT_TRUE(library.add(file, folder->id));
    EXPECT_EQ(library.add(file)->id, library.item(file)->id) << "an existing bookmark stays where it is";
    EXPECT_FALSE(library.toggle(file));
    EXPECT_FALSE(library.contains(file));
    EXPECT_TRUE(library.toggle(file));
    // Toggling back on appends at the top level; the bookmark does not return to folder F.
    EXPECT_EQ(library.items().last().path, file.toLocalFile());
    EXPECT_FALSE(library.add(emptyFile(QStringLiteral("b.txt")), library.item(file)->id)) << "a file is no folder";

    // A chain of folders: level 1 to level 6.
    std::optional<QUuid> parent;
    QList<QUuid> chain;
    for (int level = 1; level <= 6; ++level) {
        // The first parent is nullopt, which puts L1 at the top level. chain[i] is therefore the
        // folder at level i + 1.
        parent = library.addFolder(QStringLiteral("L%1").arg(level), parent)->id;
        chain << *parent;
    }
    // A folder of height 3.
    auto tall = library.addFolder(QStringLiteral("tall"));
    auto middle = library.addFolder(QStringLiteral("middle"), tall->id);
    library.addFolder(QStringLiteral("bottom"), middle->id);
    EXPECT_FALSE(library.move(tall->id, chain[5], std::nullopt)) << "6 + 3 is past 8";
    EXPECT_TRUE(library.move(tall->id, chain[4], std::nullopt)) << "5 + 3 is 8";
    // chain[2] lies inside chain[0], so this move would cut the branch off from the tree.
    EXPECT_FALSE(library.move(chain[0], chain[2], std::nullopt)) << "not into itself";
    EXPECT_FALSE(library.move(chain[0], chain[0], std::nullopt));
    // Its own id as the anchor puts an item last.
    EXPECT_TRUE(library.move(folder->id, std::nullopt, folder->id));
    EXPECT_EQ(library.items().last().id, folder->id);
    EXPECT_TRUE(library.move(library.item(file)->id, folder->id, std::nullopt));
    // The first toggle emptied this folder, so the moved bookmark is its one child.
    EXPECT_EQ(library.item(folder->id)->children.size(), 1);
}

TEST_F(BookmarkLibraryTest, FollowsRenamesMovesAndDeletionsOnDisk)
{
    BookmarkLibrary library;
    const QUrl b = emptyFile(QStringLiteral("a/b"));
    // The empty file is removed so that a folder of the same name can take its place; `b` then
    // points to that folder.
    QFile::remove(b.toLocalFile());
    const QUrl inside = emptyFile(QStringLiteral("a/b/x.txt"));
    const QUrl sibling = emptyFile(QStringLiteral("a/bc"));
    const auto keep = library.addFolder(QStringLiteral("Keep"));
    library.add(b);
    library.add(inside, keep->id);
    library.add(sibling);
    library.rename(library.item(inside)->id, QStringLiteral("Labelled"));

    // Nothing moves on disk; the library is told and rewrites its paths. The old path is matched
    // after its "." is resolved, and what lies inside moves along. a/bc starts with the same
    // letters but is not inside a/b, so it stays. Labels do not follow: the bookmark of a/c is
    // still named "b".
    library.noteItemMoved(QUrl::fromLocalFile(pathFor("a/./b")), QUrl::fromLocalFile(pathFor("a/c")));
    EXPECT_EQ(library.bookmarkedPaths(), (QStringList{pathFor("a/c/x.txt"), pathFor("a/c"), pathFor("a/bc")}));
    EXPECT_EQ(names(library.items()), (QStringList{"Keep", "Labelled", "b", "bc"}));

    library.noteItemDeleted(QUrl::fromLocalFile(pathFor("a/c")));
    EXPECT_EQ(library.bookmarkedPaths(), QStringList{pathFor("a/bc")});
    EXPECT_EQ(names(library.items()), (QStringList{"Keep", "bc"})) << "folders stay, even emptied";
}

TEST_F(BookmarkLibraryTest, SearchKeepsMatchesAndTheFoldersAboveThem)
{
    BookmarkLibrary library;
    const auto notes = library.addFolder(QStringLiteral("Nötes"));
    library.add(emptyFile(QStringLiteral("1/unrelated.txt")), notes->id);
    const auto other = library.addFolder(QStringLiteral("Other"));
    const auto deeper = library.addFolder(QStringLiteral("Deeper"), other->id);
    library.add(emptyFile(QStringLiteral("2/NOTES.md")), deeper->id);
    library.add(emptyFile(QStringLiteral("3/skip.txt")), deeper->id);
    library.setExpanded(other->id, false);

    EXPECT_EQ(library.filtered(QStringLiteral(" \n ")), library.items());
    // The query is trimmed and compared without regard to case or accents. "Nötes" matches as a
    // folder and keeps its unrelated child; "Other" and "Deeper" stay only because NOTES.md is
    // below them, and skip.txt goes.
    const QList<BookmarkItem> found = library.filtered(QStringLiteral(" notes "));
    EXPECT_EQ(names(found), (QStringList{"Nötes", "unrelated.txt", "Other", "Deeper", "NOTES.md"}));
    EXPECT_FALSE(found[1].isExpanded) << "kept as stored";
    EXPECT_TRUE(library.filtered(QStringLiteral("zzz")).isEmpty());
}

TEST_F(BookmarkLibraryTest, SavesInOrderAndWaitingFinishesThem)
{
    // Were the saves to finish out of order, an earlier state with some of the fifty folders could
    // be the last one written. Were the wait to return early, the second library would read such a
    // state.
    auto library = open();
    for (int index = 0; index < 50; ++index)
        library->addFolder(QStringLiteral("F%1").arg(index));
    library->removeAll();
    library->addFolder(QStringLiteral("Last"));
    library->waitForWrites();
    EXPECT_EQ(names(open()->items()), QStringList{"Last"});
}
