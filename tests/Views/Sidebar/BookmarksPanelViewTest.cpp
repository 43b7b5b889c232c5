// The bookmarks panel offscreen: its rows, its menus, and files and rows dropped on it.

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceTestParts.h"
#include "Platform/UserDefaults.h"
#include "Views/Sidebar/BookmarkRowModel.h"
#include "Views/Sidebar/BookmarkTreeView.h"
#include "Views/Sidebar/BookmarksPanelView.h"
#include "support/EmptyFile.h"
#include "support/IsolatedTest.h"

#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTest>

#include <memory>

namespace {

// A shown panel over a test workspace and a library that the tests fill directly. Tests change the
// library and read the result back as rows, or drop something on the tree and read the result back
// from the library. Rows follow the library after refreshNow, which rowOf and drop call
// themselves.
class BookmarksPanelViewTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The settings are shared by the whole program, so they are reset here and again in
        // TearDown to keep one test's values out of the next.
        AppSettings::resetSharedForTesting();
        bookmarks = makeTestBookmarkStore();
        workspace = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups")));
        // This runner throws away the jobs it is given, so no symbol work runs beside the panel.
        workspace->symbols().setRunner([](std::function<void()>) {});
        panel = std::make_unique<BookmarksPanelView>(*workspace);
        panel->resize(260, 500);
        panel->show();
    }
    void TearDown() override
    {
        // Reverse order of making: the panel refers to the workspace, and the workspace was made
        // from the store. All three go before the base class takes down the test's surroundings.
        panel.reset();
        workspace.reset();
        bookmarks.reset();
        AppSettings::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    int rowOf(const QUuid &id) const
    {
        // A library change made just before the call has to be in the rows before they are
        // searched. The row number returned holds until the next change, and -1 means the item has
        // no row, as inside a closed folder.
        panel->refreshNow();
        const QList<BookmarkRow> &rows = panel->tree()->rows().rows();
        for (int index = 0; index < rows.size(); ++index)
            if (rows[index].item.id == id)
                return index;
        return -1;
    }
    QPoint centreOf(int row) const { return panel->tree()->rowRect(row).center(); }
    // Five pixels above the bottom edge, which is empty space as long as the few rows a test makes
    // end higher up.
    QPoint belowTheRows() const { return QPoint(20, panel->tree()->viewport()->height() - 5); }

    // A drop as the platform delivers it; whether the list took it.
    bool drop(const QPoint &at, QMimeData &data)
    {
        panel->refreshNow();
        QWidget *viewport = panel->tree()->viewport();
        // The viewport gets the events, since that is the widget under the pointer in an item
        // view. A drop follows only an accepted enter, so a refusal at this stage returns false
        // without a drop event being sent. The events keep a plain pointer to the data, which the
        // caller has to keep alive until this returns.
        QDragEnterEvent enter(at, Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent event(QPointF(at), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(viewport, &event);
        panel->refreshNow();
        return event.isAccepted();
    }
    static std::unique_ptr<QMimeData> files(const QList<QUrl> &urls)
    {
        auto data = std::make_unique<QMimeData>();
        data->setUrls(urls);
        return data;
    }
    static std::unique_ptr<QMimeData> text(const QString &text)
    {
        auto data = std::make_unique<QMimeData>();
        data->setText(text);
        return data;
    }
    QUrl emptyFile(const QString &relative) const { return makeEmptyFile(pathFor(relative)); }
    QStringList names(const QList<BookmarkItem> &items) const
    {
        // The walk gives a flat list with a folder ahead of its children, so it tells the order of
        // the items but not how deep they lie.
        QStringList found;
        BookmarkLibrary::walk(items, [&found](const BookmarkItem &item) { found << item.name; });
        return found;
    }

    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
    std::unique_ptr<BookmarksPanelView> panel;
};

TEST_F(BookmarksPanelViewTest, FilesDroppedOnAFolderRowGoToItsEndAndOpenIt)
{
    const auto folder = library.addFolder(QStringLiteral("Folder"));
    // Closed on purpose, so that the last check can tell that the drop opened it.
    library.setExpanded(folder->id, false);
    auto data = files({emptyFile("a.txt"), emptyFile("b.txt"), emptyFile("c.txt")});
    ASSERT_TRUE(drop(centreOf(rowOf(folder->id)), *data));
    EXPECT_EQ(names(library.items()), (QStringList{"Folder", "a.txt", "b.txt", "c.txt"}));
    EXPECT_TRUE(library.item(folder->id)->isExpanded);
}

TEST_F(BookmarksPanelViewTest, AFileDroppedOnAFileRowGoesInFrontOfItInItsFolder)
{
    const auto folder = library.addFolder(QStringLiteral("Folder"));
    const auto anchor = library.add(emptyFile("anchor.txt"), folder->id);
    const auto elsewhere = library.add(emptyFile("known.txt"));
    // A name that differs from the file's shows whether a later drop moves this bookmark or makes
    // a new one, which would be called known.txt.
    library.rename(elsewhere->id, QStringLiteral("Known"));

    auto fresh = files({emptyFile("new.txt")});
    ASSERT_TRUE(drop(centreOf(rowOf(anchor->id)), *fresh));
    EXPECT_EQ(names(library.items()), (QStringList{"Folder", "new.txt", "anchor.txt", "Known"}));

    // Already bookmarked: on the empty list nothing moves; on a file row it moves, id and name kept.
    auto known = files({emptyFile("known.txt")});
    // The drop counts as taken even though the order stays as it was.
    ASSERT_TRUE(drop(belowTheRows(), *known));
    EXPECT_EQ(names(library.items()), (QStringList{"Folder", "new.txt", "anchor.txt", "Known"}));
    ASSERT_TRUE(drop(centreOf(rowOf(anchor->id)), *known));
    EXPECT_EQ(names(library.items()), (QStringList{"Folder", "new.txt", "Known", "anchor.txt"}));
    // Making the file again gives the same URL to look up by. The same id as before means that the
    // bookmark was moved, not removed and added anew.
    EXPECT_EQ(library.item(emptyFile("known.txt"))->id, elsewhere->id);
}

TEST_F(BookmarksPanelViewTest, DraggedRowsMoveAndOtherTextChangesNothing)
{
    const auto folder = library.addFolder(QStringLiteral("Folder"));
    const auto inner = library.addFolder(QStringLiteral("Inner"), folder->id);
    const auto file = library.add(emptyFile("f.txt"));
    panel->refreshNow();
    // What a row's drag carries.
    std::unique_ptr<QMimeData> dragged(panel->tree()->rows().mimeData({panel->tree()->rows().index(rowOf(file->id))}));
    ASSERT_TRUE(dragged);
    // A row's drag is plain text: the item's id in upper case, without braces.
    EXPECT_EQ(dragged->text(), file->id.toString(QUuid::WithoutBraces).toUpper());
    ASSERT_TRUE(drop(centreOf(rowOf(inner->id)), *dragged));
    EXPECT_EQ(library.item(inner->id)->children.value(0).id, file->id);

    // A folder dropped on a row inside it stays where it was; a file row on itself goes last.
    auto folderRow = text(folder->id.toString(QUuid::WithoutBraces));
    // A copy of the whole tree, so the comparisons below notice a change at any depth.
    const QList<BookmarkItem> before = library.items();
    EXPECT_TRUE(drop(centreOf(rowOf(inner->id)), *folderRow));
    EXPECT_EQ(library.items(), before);

    auto nonsense = text(QStringLiteral("not an id"));
    EXPECT_TRUE(drop(belowTheRows(), *nonsense)) << "taken, and nothing changes";
    EXPECT_EQ(library.items(), before);

    // QUuid writes lower case here, while a row's drag carries upper case, so an id has to be
    // understood in both. The file lies in Inner at this point and Folder is the only item at the
    // top, so the file coming last proves the move.
    auto fileRow = text(file->id.toString(QUuid::WithoutBraces));
    ASSERT_TRUE(drop(belowTheRows(), *fileRow));
    EXPECT_EQ(library.items().last().id, file->id);
}

TEST_F(BookmarksPanelViewTest, NothingIsTakenWhileSearchingAndEmptyAndNoMatchSay)
{
    EXPECT_EQ(panel->currentBody(), panel->emptyState());
    panel->searchField()->setText(QStringLiteral("x"));
    EXPECT_EQ(panel->currentBody(), panel->emptyState()) << "an empty tree says so whatever the search";

    library.add(emptyFile("notes.txt"));
    // The spaces around the text are there to show that the message quotes the search as typed,
    // not trimmed.
    panel->searchField()->setText(QStringLiteral(" zz "));
    panel->refreshNow();
    EXPECT_EQ(panel->currentBody(), panel->noMatchText());
    EXPECT_EQ(panel->noMatchText()->text(), QStringLiteral("No bookmark matches “ zz ”."));
    auto data = files({emptyFile("other.txt")});
    EXPECT_FALSE(drop(belowTheRows(), *data));

    panel->searchField()->setText(QStringLiteral("notes"));
    panel->refreshNow();
    EXPECT_EQ(panel->currentBody(), panel->tree());
    // Row 0 is the matching bookmark: a drop on a row is refused during a search just like one on
    // empty space. The single item counted below shows that neither attempt added anything.
    EXPECT_FALSE(drop(centreOf(0), *data));
    EXPECT_EQ(library.items().size(), 1);
}

TEST_F(BookmarksPanelViewTest, RowsShowFilesThatAreGoneAndFoldClosedFolders)
{
    const auto folder = library.addFolder(QStringLiteral("Folder"));
    const QUrl doomed = emptyFile("doomed.txt");
    const auto gone = library.add(doomed, folder->id);
    // The file goes after it was bookmarked, so the bookmark stays and its row has to report the
    // loss.
    ASSERT_TRUE(QFile::remove(doomed.toLocalFile()));
    panel->refreshNow();
    const BookmarkRow row = panel->tree()->rows().row(rowOf(gone->id));
    EXPECT_EQ(row.level, 1);
    EXPECT_EQ(row.parentID, folder->id);
    EXPECT_EQ(row.symbolName(), QStringLiteral("doc.questionmark"));
    EXPECT_EQ(row.helpText(), doomed.toLocalFile() + QStringLiteral(" — not there any more"));

    // One click on a folder row does two things: it folds the open folder and selects it. The
    // selected folder then becomes the place for new items.
    panel->clickRow(rowOf(folder->id));
    EXPECT_FALSE(library.item(folder->id)->isExpanded);
    EXPECT_EQ(rowOf(gone->id), -1) << "a closed folder makes no rows for its children";
    EXPECT_EQ(panel->selection(), folder->id);
    EXPECT_EQ(panel->folderForNewItems(), folder->id);

    // While searching a closed folder is drawn open.
    panel->searchField()->setText(QStringLiteral("doomed"));
    EXPECT_NE(rowOf(gone->id), -1);
}

TEST_F(BookmarksPanelViewTest, TheMoveMenuIndentsFoldersAndDisablesTheItemsOwn)
{
    const auto top = library.addFolder(QStringLiteral("Top"));
    const auto a = library.addFolder(QStringLiteral("A"), top->id);
    const auto b = library.addFolder(QStringLiteral("B"), a->id);
    library.addFolder(QStringLiteral("C"), b->id);
    const auto other = library.addFolder(QStringLiteral("Other"));
    panel->clickRow(rowOf(a->id));
    // The click that selected A also folded it, so it is opened again here.
    library.setExpanded(a->id, true);

    std::unique_ptr<QMenu> menu(panel->buildActionsMenu(nullptr));
    QMenu *move = nullptr;
    for (QAction *action : menu->actions())
        if (action->menu() && action->text() == QStringLiteral("Move to"))
            move = action->menu();
    ASSERT_TRUE(move);
    QStringList titles;
    QStringList enabled;
    // Separators carry no title and are left out. The titles keep their indentation, two spaces a
    // level, so C at level three reads "      C"; the enabled ones are trimmed, as only their
    // names matter there.
    for (QAction *action : move->actions())
        if (!action->isSeparator()) {
            titles << action->text();
            if (action->isEnabled())
                enabled << action->text().trimmed();
        }
    EXPECT_EQ(titles, (QStringList{"Bookmarks Root", "Top", "  A", "    B", "      C", "Other"}));
    // A cannot go into itself or into B and C below it. Top stays enabled although A already lies
    // there.
    EXPECT_EQ(enabled, (QStringList{"Bookmarks Root", "Top", "Other"}));
    Q_UNUSED(other);

    library.remove(a->id);
    // No refresh comes between the removal and this call, so the menu has to notice by itself that
    // the selected item is gone.
    std::unique_ptr<QMenu> after(panel->buildActionsMenu(nullptr));
    EXPECT_EQ(after->actions().first()->text(), QStringLiteral("Select a bookmark first"));
}

} // namespace
