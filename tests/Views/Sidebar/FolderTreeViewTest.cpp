/*
 * Drives a shown folder tree by keys, by calls on the workspace's folders and by changes on disk,
 * and compares the rows it draws. The workspace holds the root, the open folders and the reveal
 * request, and the tree follows them. Listings come back from a worker, so a test calls settle
 * between causing a change and reading the rows. The test of dropped listings holds settle back on
 * purpose, to act while a listing is still on its way.
 */
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceTestParts.h"
#include "Editor/EditorSession.h"
#include "Platform/UserDefaults.h"
#include "Views/Sidebar/FolderTreeContextMenu.h"
#include "Views/Sidebar/FolderTreeModel.h"
#include "Views/Sidebar/FolderTreeView.h"
#include "support/EventWaits.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// A shown tree over the folder "w": w/alpha/ (one.txt, two.txt), w/beta/, w/blob.bin, w/readme.md.
class FolderTreeViewTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        AppSettings::resetSharedForTesting();
        // This sets a factory for the whole program, not for one fixture, so TearDown puts an
        // empty one in its place.
        EditorSession::installAsDocumentSessions();
        for (const char *folder : {"w/alpha", "w/beta"})
            QDir().mkpath(pathFor(QString::fromUtf8(folder)));
        for (const char *file : {"w/alpha/one.txt", "w/alpha/two.txt", "w/readme.md"})
            write(QString::fromUtf8(file), "text\n");
        // The length is given because of the zero byte: without it the array would end after "a"
        // and the file would hold plain text. That byte is what the test of undecided files relies
        // on to get a binary file.
        write(QStringLiteral("w/blob"), QByteArray("a\0b", 3));
        bookmarks = makeTestBookmarkStore();
        workspace = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups")));
        // Jobs handed to this runner are dropped, so symbol work adds nothing for settle to wait
        // on.
        workspace->symbols().setRunner([](std::function<void()>) {});
        // The root is set before the tree is made, so the tree has to pick up a folder that is
        // already there.
        workspace->folders().setFolderRoot(QUrl::fromLocalFile(pathFor("w")));
        tree = std::make_unique<FolderTreeView>(*workspace);
        tree->resize(280, 360);
        tree->show();
        tree->activateWindow();
        // Key presses and the keyboard check need the tree to be the active window and to have the
        // focus.
        QApplication::setActiveWindow(tree.get());
        tree->setFocus();
        settle();
    }

    void TearDown() override
    {
        // The tree refers to the workspace, which was made from the store, so they go in reverse
        // order of making. The factory is emptied once the workspace, and with it the documents it
        // opened, is gone.
        tree.reset();
        workspace.reset();
        bookmarks.reset();
        DocumentSession::setFactory({});
        AppSettings::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    void write(const QString &relative, const QByteArray &bytes)
    {
        writeTestFile(pathFor(relative), bytes);
    }

    // Listings come from a worker and are taken in over several turns; they all are in, and
    // what they set off has run, before the test looks.
    void settle()
    {
        // Taking in posted events can start another listing, and a finished listing can post more
        // events, so the two waits alternate until a drain ends with no listing under way. A
        // failed assertion here leaves only this helper; the test that called it goes on.
        for (;;) {
            ASSERT_TRUE(EventWaits::drainPostedEvents(5));
            // The tree may not be there, in which case draining the events is enough.
            if (!tree || !tree->folderModel().isListing())
                return;
            ASSERT_TRUE(QTest::qWaitFor([this] { return !tree->folderModel().isListing(); }, EventWaits::deadlineMs));
        }
    }

    void press(Qt::Key key)
    {
        // The key goes straight to the tree. Opening a folder by key starts a listing, hence the
        // settling afterwards.
        QTest::keyClick(tree.get(), key);
        settle();
    }

    // The rows as drawn, depth shown by indentation, the current row marked "*".
    QStringList rows()
    {
        QStringList drawn;
        // indexBelow steps to the next row on view, so the children of a closed folder are left
        // out even when the model already holds them.
        for (QModelIndex index = tree->model()->index(0, 0); index.isValid(); index = tree->indexBelow(index)) {
            // The depth is the number of parents: one.txt lies under alpha and w, so it gets depth
            // 2 and four spaces.
            int depth = 0;
            for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
                ++depth;
            drawn << QString(depth * 2, u' ') + index.data().toString() + (index == tree->currentIndex() ? QStringLiteral("*") : QString());
        }
        return drawn;
    }

    void screenshot(const QString &name)
    {
        // The picture is taken for people to look at and is compared with nothing; a test fails
        // here only when the folder or the image cannot be written.
        settle();
        const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_TRUE(tree->grab().save(folder + u'/' + name + QStringLiteral(".png")));
    }

    // Made once the test's own defaults are in place.
    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<FolderTreeView> tree;
};

TEST_F(FolderTreeViewTest, KeysMoveTheWorkspacesSelectionAndTheTreeFollows)
{
    // One closed root and no "*": nothing is current until the first key.
    EXPECT_EQ(rows(), QStringList{"w"});

    // Down makes the root current and Right opens it. On the open root, the next Right steps to
    // its first child, alpha; Return opens alpha and Down goes on to one.txt.
    press(Qt::Key_Down);
    press(Qt::Key_Right);
    EXPECT_EQ(rows(), (QStringList{"w*", "  alpha", "  beta", "  blob", "  readme.md"}));
    press(Qt::Key_Right);
    press(Qt::Key_Return);
    press(Qt::Key_Down);
    EXPECT_EQ(rows(), (QStringList{"w", "  alpha", "    one.txt*", "    two.txt", "  beta", "  blob", "  readme.md"}));
    EXPECT_TRUE(workspace->folders().folderTreeHasKeyboard());

    // The first Left goes from the file to its folder, the second closes that folder.
    press(Qt::Key_Left);
    press(Qt::Key_Left);
    EXPECT_EQ(rows(), (QStringList{"w", "  alpha*", "  beta", "  blob", "  readme.md"}));
    screenshot(QStringLiteral("folder-tree-keys"));

    // Letters do not move the tree's current row on their own.
    press(Qt::Key_R);
    EXPECT_EQ(rows(), (QStringList{"w", "  alpha*", "  beta", "  blob", "  readme.md"}));
    EXPECT_EQ(FolderTreeView::treeKey(Qt::Key_Tab), std::nullopt);
    EXPECT_EQ(FolderTreeView::treeKey(Qt::Key_Space), std::nullopt);
}

TEST_F(FolderTreeViewTest, ANewFileShowsWhenTheFoldersAreReportedChanged)
{
    press(Qt::Key_Down);
    press(Qt::Key_Right);
    write(QStringLiteral("w/added.txt"), "x");
    // rows runs no event loop, so this looks at the tree as it was before the change was reported.
    EXPECT_FALSE(rows().contains(QStringLiteral("  added.txt")));

    workspace->folders().noteFoldersChanged();
    settle();

    // Folders come before files, so added.txt stands behind beta although its name sorts ahead of
    // alpha. The root stays current through the new listing.
    EXPECT_EQ(rows(), (QStringList{"w*", "  alpha", "  beta", "  added.txt", "  blob", "  readme.md"}));
}

TEST_F(FolderTreeViewTest, UndecidedFilesAreSettledInTheBackground)
{
    workspace->folders().setFolderExpanded(QUrl::fromLocalFile(pathFor("w")).path(), true);
    settle();
    // A persistent index, because the event loop runs during the wait below and the model may
    // change its rows meanwhile.
    const QPersistentModelIndex blob = tree->folderModel().indexForPath(QUrl::fromLocalFile(pathFor("w/blob")).path());
    ASSERT_TRUE(blob.isValid());
    // The row exists before its kind is known, so the test waits for the kind to change from
    // unknown, not just for the listing.
    EXPECT_TRUE(QTest::qWaitFor([&] { return blob.data(FolderTreeModel::KindRole).toInt() != FileKind::unknown; },
                                EventWaits::deadlineMs));
    EXPECT_EQ(blob.data(FolderTreeModel::KindRole).toInt(), int(FileKind::binary));
    EXPECT_TRUE(blob.data(Qt::ToolTipRole).toString().endsWith(QStringLiteral(" — not a text file")));
}

TEST_F(FolderTreeViewTest, RevealScrollsToTheRowAndClearsTheRequest)
{
    // Sixty rows do not fit into a tree 360 pixels high, so the last file can be on view only
    // after scrolling. Neither w nor beta is open yet, so reveal has to open both on the way.
    for (int index = 0; index < 60; ++index)
        write(QStringLiteral("w/beta/file%1.txt").arg(index), "x");
    const QUrl target = QUrl::fromLocalFile(pathFor("w/beta/file59.txt"));

    ASSERT_TRUE(workspace->folders().reveal(target));
    settle();

    const QModelIndex row = tree->folderModel().indexForPath(target.path());
    ASSERT_TRUE(row.isValid());
    EXPECT_EQ(tree->currentIndex(), row);
    EXPECT_TRUE(tree->viewport()->rect().intersects(tree->visualRect(row)));
    EXPECT_FALSE(workspace->folders().revealRequest().has_value());
    screenshot(QStringLiteral("folder-tree-reveal"));
}

TEST_F(FolderTreeViewTest, OpenFilesAreMarkedAndUnsavedOnesFilled)
{
    workspace->folders().setFolderExpanded(QUrl::fromLocalFile(pathFor("w")).path(), true);
    settle();
    const QUrl readme = QUrl::fromLocalFile(pathFor("w/readme.md"));
    const QPersistentModelIndex row = tree->folderModel().indexForPath(readme.path());
    ASSERT_TRUE(row.isValid());
    // The mark has three values, met in turn by this test: 0 for a file that is not open, 1 for an
    // open one and 2 for one with unsaved changes.
    EXPECT_EQ(row.data(FolderTreeModel::OpenMarkRole).toInt(), 0);

    EditorDocument *document = workspace->open(readme);
    ASSERT_NE(document, nullptr);
    settle();
    EXPECT_EQ(row.data(FolderTreeModel::OpenMarkRole).toInt(), 1);

    ASSERT_TRUE(document->textStorage().replaceCharacters({0, 0}, QStringLiteral("edited ")));
    // The edit went straight into the text storage, so the document is told to compare its state
    // before the mark is read.
    document->refreshDirtyState();
    settle();
    EXPECT_EQ(row.data(FolderTreeModel::OpenMarkRole).toInt(), 2);
    screenshot(QStringLiteral("folder-tree-marks"));
}

TEST_F(FolderTreeViewTest, TheMenuOffersWhatEachRowAllows)
{
    workspace->folders().setFolderExpanded(QUrl::fromLocalFile(pathFor("w")).path(), true);
    settle();
    const auto items = [this](const QString &relative) {
        // An empty name stands for the root row. The titles come back in menu order, with " (off)"
        // added to those that are disabled.
        const QModelIndex row = relative.isEmpty() ? tree->model()->index(0, 0)
                                                   : tree->folderModel().indexForPath(QUrl::fromLocalFile(pathFor(relative)).path());
        std::unique_ptr<QMenu> menu(FolderTreeContextMenu::build(*tree, row, nullptr));
        QStringList titles;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                titles << action->text() + (action->isEnabled() ? QString() : QStringLiteral(" (off)"));
        return titles;
    };

    // The root can be copied but not cut, renamed or deleted. Paste is off because nothing has
    // been put on the clipboard yet.
    EXPECT_EQ(items(QString()), (QStringList{"New File…", "New Folder…", "Copy Absolute Path", "Copy Relative Path", "Cut (off)",
                                             "Copy", "Paste (off)", "Rename… (off)", "Delete… (off)", "Show in File Manager",
                                             "Refresh", "Search in This Folder…", "Remove Folder from Workspace"}));
    EXPECT_EQ(items(QStringLiteral("w/readme.md")), (QStringList{"Bookmark This File", "Copy Absolute Path", "Copy Relative Path",
                                                                 "Cut", "Copy", "Rename…", "Delete…", "Show in File Manager"}));
    // The menu is built anew on each call, so the bookmark just added turns its first entry
    // around.
    library.add(QUrl::fromLocalFile(pathFor("w/readme.md")));
    EXPECT_EQ(items(QStringLiteral("w/readme.md")).first(), QStringLiteral("Remove Bookmark"));
    workspace->putSidebarItemOnClipboard(QUrl::fromLocalFile(pathFor("w/readme.md")),
                                         WindowFolders::SidebarClipboardItem::Operation::copy);
    // The whole title is compared, so a disabled "Paste (off)" would not pass.
    EXPECT_TRUE(items(QStringLiteral("w/alpha")).contains(QStringLiteral("Paste")));
    EXPECT_FALSE(items(QStringLiteral("w/alpha")).contains(QStringLiteral("Remove Folder from Workspace")));
}

// The rows a listing inserts into one parent, each insertion as "first+count".
QStringList insertionsUnder(const QSignalSpy &spy, const QModelIndex &parent)
{
    // The signal carries the parent, the first row and the last row, with the last included: rows
    // 2 to 5 give "2+4". The parent was recorded as a plain index, which is not kept up to date,
    // so it matches only while the parent keeps its own row.
    QStringList runs;
    for (const QList<QVariant> &signal : spy)
        if (signal.at(0).value<QModelIndex>() == parent)
            runs << QStringLiteral("%1+%2").arg(signal.at(1).toInt()).arg(signal.at(2).toInt() - signal.at(1).toInt() + 1);
    return runs;
}

TEST_F(FolderTreeViewTest, AFolderOfManyFilesArrivesInContiguousRuns)
{
    // Two full runs and a rest of seven, so that both a complete and a partial run occur.
    const int files = 2 * FolderTreeModel::rowsPerRun + 7;
    for (int index = 0; index < files; ++index)
        write(QStringLiteral("w/many/f%1.txt").arg(index), "");
    workspace->folders().setFolderExpanded(QUrl::fromLocalFile(pathFor("w")).path(), true);
    settle();
    const QPersistentModelIndex many = tree->folderModel().indexForPath(QUrl::fromLocalFile(pathFor("w/many")).path());
    ASSERT_TRUE(many.isValid());
    // Attached after w has been listed, so the insertions recorded from here on start with those
    // of the folder under test.
    QSignalSpy inserted(&tree->folderModel(), &QAbstractItemModel::rowsInserted);

    workspace->folders().setFolderExpanded(QUrl::fromLocalFile(pathFor("w/many")).path(), true);
    settle();

    const int run = FolderTreeModel::rowsPerRun;
    // One arg call fills both places in "%1+%1", so the second run starts where the first ended
    // and is just as long. The last starts at twice the run length and holds the remaining seven.
    EXPECT_EQ(insertionsUnder(inserted, many),
              (QStringList{QStringLiteral("0+%1").arg(run), QStringLiteral("%1+%1").arg(run), QStringLiteral("%1+7").arg(2 * run)}));
    ASSERT_EQ(tree->model()->rowCount(many), files);
    // In a file manager's order, numbers by their value.
    EXPECT_EQ(tree->model()->index(0, 0, many).data().toString(), QStringLiteral("f0.txt"));
    // Sorted as plain text, f10.txt would follow f1.txt and stand at row 2.
    EXPECT_EQ(tree->model()->index(10, 0, many).data().toString(), QStringLiteral("f10.txt"));
    EXPECT_EQ(tree->model()->index(files - 1, 0, many).data().toString(), QStringLiteral("f%1.txt").arg(files - 1));
}

TEST_F(FolderTreeViewTest, ChangesOnDiskGoInAsRunsAndKeepTheRowsThatStay)
{
    // Gives w five children: alpha 0, beta 1, blob 2, readme.md 3 and zeta.txt 4. The row numbers
    // checked below count from this.
    write(QStringLiteral("w/zeta.txt"), "");
    workspace->folders().setFolderExpanded(QUrl::fromLocalFile(pathFor("w")).path(), true);
    settle();
    const QModelIndex root = tree->model()->index(0, 0);
    const QPersistentModelIndex readme = tree->folderModel().indexForPath(QUrl::fromLocalFile(pathFor("w/readme.md")).path());
    ASSERT_TRUE(readme.isValid());
    QSignalSpy inserted(&tree->folderModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&tree->folderModel(), &QAbstractItemModel::rowsRemoved);

    for (const char *name : {"w/c1.txt", "w/c2.txt", "w/c3.txt"})
        write(QString::fromUtf8(name), "");
    ASSERT_TRUE(QFile::remove(pathFor("w/zeta.txt")));
    // In the tree a rename is one row gone and another one new: blob leaves row 2 and a-blob
    // arrives among the insertions.
    ASSERT_TRUE(QFile::rename(pathFor("w/blob"), pathFor("w/a-blob")));
    workspace->folders().noteFoldersChanged();
    settle();

    EXPECT_EQ(rows(), (QStringList{"w", "  alpha", "  beta", "  a-blob", "  c1.txt", "  c2.txt", "  c3.txt", "  readme.md"}));
    // With blob and zeta.txt gone, readme.md has moved up to row 2. The four new names all sort in
    // front of it and go in together as rows 2 to 5.
    EXPECT_EQ(insertionsUnder(inserted, root), QStringList{"2+4"});
    ASSERT_EQ(removed.size(), 2);
    // Rows go from the back, so zeta.txt still has its old number 4; had blob gone first, it would
    // have been 3.
    EXPECT_EQ(removed.at(0).at(1).toInt(), 4);
    EXPECT_EQ(removed.at(1).at(1).toInt(), 2);
    // The row that stayed is the same row, not one made again.
    EXPECT_TRUE(readme.isValid());
    EXPECT_EQ(readme.data().toString(), QStringLiteral("readme.md"));
}

// A listing on its way when its folder closes, lists again or goes is dropped.
TEST_F(FolderTreeViewTest, AListingOverTakenByEventsIsDropped)
{
    workspace->folders().setFolderExpanded(QUrl::fromLocalFile(pathFor("w")).path(), true);
    settle();
    const QPersistentModelIndex alpha = tree->folderModel().indexForPath(QUrl::fromLocalFile(pathFor("w/alpha")).path());
    ASSERT_TRUE(alpha.isValid());

    // Closed before its listing came back: no rows, and it lists when it opens again.
    tree->setExpanded(alpha, true);
    // Checked without settling, since the result must not have been taken in yet. Anything that
    // ran the event loop before the folder closes would let the listing land and leave nothing to
    // drop.
    ASSERT_TRUE(tree->folderModel().isListing());
    tree->setExpanded(alpha, false);
    settle();
    EXPECT_EQ(tree->model()->rowCount(alpha), 0);
    // The folder still counts as not listed, which is what makes the next opening fetch its two
    // files.
    EXPECT_TRUE(tree->model()->canFetchMore(alpha));
    tree->setExpanded(alpha, true);
    settle();
    EXPECT_EQ(tree->model()->rowCount(alpha), 2);

    // Listed again before the first listing came back: the rows come once.
    write(QStringLiteral("w/beta/three.txt"), "");
    const QPersistentModelIndex beta = tree->folderModel().indexForPath(QUrl::fromLocalFile(pathFor("w/beta")).path());
    tree->setExpanded(beta, true);
    // Opening beta has already started a listing, and this asks for a second. Were both results
    // taken in, three.txt would show twice and the count would be 2.
    tree->folderModel().reload(beta);
    settle();
    EXPECT_EQ(tree->model()->rowCount(beta), 1);

    // The folders replaced meanwhile: the listing finds no folder of its own to go into.
    tree->folderModel().reload(alpha);
    // Alpha lies outside the new root, so its row goes while its listing is still under way.
    workspace->folders().setFolderRoot(QUrl::fromLocalFile(pathFor("w/beta")));
    settle();
    // The one top row is the new root. The lookup by path would find one.txt if the late result
    // had been put in somewhere after all.
    EXPECT_EQ(tree->model()->rowCount(), 1);
    EXPECT_FALSE(tree->folderModel().indexForPath(QUrl::fromLocalFile(pathFor("w/alpha/one.txt")).path()).isValid());
}

} // namespace
