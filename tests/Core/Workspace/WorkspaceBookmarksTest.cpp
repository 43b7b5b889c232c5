/*
 * Checks how a window works with the shared bookmark library: toggling, removing, opening and
 * naming bookmarks, and keeping them in step with changes made to files in the sidebar. Tests act
 * through the window and read the outcome from the library, the recorded alerts and the scripted
 * prompts. An alert without a scripted answer counts as cancelled, as does such a prompt.
 */
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Window/WindowChrome.h"
#include "ScriptedPrompts.h"
#include "WorkspaceFilesFixture.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

class WorkspaceBookmarksTest : public WorkspaceFilesTest {
protected:
    void SetUp() override
    {
        // The base has to run first, since the lines after it use the window and its paths.
        WorkspaceFilesTest::SetUp();
        QDir().mkpath(pathFor("w/docs"));
        workspace->folders().setFolderRoot(url("w"));
        workspace->setTextPromptPresenter(&prompts);
    }

    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(pathFor(relative)); }

    ScriptedPrompts prompts;
};

TEST_F(WorkspaceBookmarksTest, TheActiveDocumentsToggleShowsThePanelOnlyWhenItAdds)
{
    workspace->newDocument();
    workspace->toggleBookmarkForActiveDocument();
    EXPECT_TRUE(library.items().isEmpty()) << "an untitled buffer cannot be bookmarked";

    EditorDocument *document = opened(QStringLiteral("w/docs/a.txt"), "a\n");
    ASSERT_TRUE(document);
    // Another panel and a hidden sidebar are set first, so that adding has to change both to show
    // the bookmarks.
    workspace->setSidebarPanel(SidebarPanel::symbols());
    workspace->chrome().setShowSidebar(false);
    workspace->toggleBookmarkForActiveDocument();
    EXPECT_TRUE(workspace->isBookmarked(document));
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::bookmarks());
    EXPECT_TRUE(workspace->chrome().showSidebar());

    workspace->setSidebarPanel(SidebarPanel::symbols());
    workspace->toggleBookmarkForActiveDocument();
    EXPECT_FALSE(workspace->isBookmarked(document));
    // Removing leaves the user's panel alone; only adding brings the bookmarks forward.
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::symbols());
}

// The question counts files at any depth and leaves folders out: “Work” holds only “Inner”, which
// holds two files, so it says 2.
TEST_F(WorkspaceBookmarksTest, RemovingAFolderAsksOnlyWhenItHoldsFiles)
{
    const auto work = library.addFolder(QStringLiteral("Work"));
    const auto inner = library.addFolder(QStringLiteral("Inner"), work->id);
    library.add(url("w/docs/one.txt"), inner->id);
    library.add(url("w/docs/two.txt"), inner->id);
    const auto empty = library.addFolder(QStringLiteral("Empty"));
    library.addFolder(QStringLiteral("Also empty"), empty->id);

    // No answer is scripted, so this removal is cancelled and the whole tree stays.
    workspace->removeBookmark(*library.item(work->id));
    ASSERT_EQ(alerts.messages(), QStringList{QStringLiteral("Remove “Work” and the 2 bookmarks in it?")});
    EXPECT_TRUE(library.item(work->id)) << "Cancel keeps it";

    // One file fewer checks the singular wording, “the 1 bookmark”.
    library.remove(library.item(url("w/docs/two.txt"))->id);
    alerts.answers = {QStringLiteral("Remove")};
    workspace->removeBookmark(*library.item(work->id));
    EXPECT_EQ(alerts.messages().last(), QStringLiteral("Remove “Work” and the 1 bookmark in it?"));
    EXPECT_FALSE(library.item(work->id));

    workspace->removeBookmark(*library.item(empty->id));
    // The two alerts are those for “Work”; removing the empty folders added none.
    EXPECT_EQ(alerts.shown.size(), 2) << "a folder of empty folders goes without a question";
    EXPECT_TRUE(library.items().isEmpty());
}

TEST_F(WorkspaceBookmarksTest, ABookmarkOfAFileThatWentIsExplainedAndKept)
{
    EditorDocument *document = opened(QStringLiteral("w/docs/gone.txt"), "x\n");
    ASSERT_TRUE(document);
    const auto bookmark = library.add(*document->url());
    // The window drops the document before the file is deleted, so opening the bookmark has to go
    // to the disk.
    workspace->forget(*document);
    ASSERT_TRUE(QFile::remove(pathFor("w/docs/gone.txt")));

    EXPECT_EQ(workspace->openBookmark(*bookmark), nullptr);
    ASSERT_EQ(alerts.errors().size(), 1);
    EXPECT_EQ(alerts.errors().first(),
              QStringLiteral("“gone.txt” could not be opened.\n%1 is not there any more. The bookmark has been left in "
                             "place in case the file comes back — remove it from the pane if it will not.")
                  .arg(pathFor("w/docs/gone.txt")));
    EXPECT_TRUE(library.item(bookmark->id));
    EXPECT_EQ(workspace->openBookmark(*library.addFolder(QStringLiteral("F"))), nullptr);
    // Opening a folder yields no document, but it is no error either, so the count stays at the
    // one alert from before.
    EXPECT_EQ(alerts.shown.size(), 1);
}

TEST_F(WorkspaceBookmarksTest, PromptsNameFoldersAndRenameOnlyTheBookmark)
{
    workspace->setSidebarPanel(SidebarPanel::symbols());
    // The script is empty, so this prompt is cancelled, which is different from the blank answer
    // below.
    workspace->promptToAddBookmarkFolder(std::nullopt);
    EXPECT_TRUE(library.items().isEmpty());
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::symbols()) << "a cancelled prompt shows nothing";

    // Spaces alone still confirm the prompt, and the folder gets the default name.
    prompts.answers = {QStringLiteral("  ")};
    workspace->promptToAddBookmarkFolder(std::nullopt);
    ASSERT_EQ(library.items().size(), 1);
    EXPECT_EQ(library.items().first().name, QStringLiteral("New Folder"));
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::bookmarks());

    auto plan = library.add(url("w/docs/report.txt"));
    // The bookmark's name now differs from its file's, so the prompt can be seen to use “Plan” in
    // the title and “report.txt” in the explanation.
    library.rename(plan->id, QStringLiteral("Plan"));
    prompts.answers = {QStringLiteral("Schedule")};
    workspace->promptToRenameBookmark(*library.item(plan->id));
    EXPECT_EQ(prompts.shown.last().messageText, QStringLiteral("Rename “Plan”"));
    EXPECT_EQ(prompts.shown.last().informativeText,
              QStringLiteral("This renames the bookmark only. The file stays “report.txt” on disk."));
    EXPECT_EQ(library.item(plan->id)->name, QStringLiteral("Schedule"));
    // The first item is the folder, which has no file to reassure the user about. The prompt is
    // recorded although it is cancelled.
    workspace->promptToRenameBookmark(library.items().first());
    EXPECT_TRUE(prompts.shown.last().informativeText.isEmpty());
}

// Bookmarks are matched by path, both for the item that was changed and for those below it.
// Renaming “docs” therefore moves all three, including the file one folder deeper.
TEST_F(WorkspaceBookmarksTest, BookmarksFollowTheSidebarsRenamesMovesAndTrash)
{
    QDir().mkpath(pathFor("w/docs/deeper"));
    opened(QStringLiteral("w/docs/deeper/b.txt"), "b\n");
    opened(QStringLiteral("w/docs/c.txt"), "c\n");
    library.add(url("w/docs/deeper/b.txt"));
    library.add(url("w/docs/c.txt"));
    library.add(url("w/docs"));

    ASSERT_TRUE(workspace->renameSidebarItem(url("w/docs"), QStringLiteral("papers")));
    EXPECT_EQ(library.bookmarkedPaths(),
              (QStringList{pathFor("w/papers/deeper/b.txt"), pathFor("w/papers/c.txt"), pathFor("w/papers")}));
    EXPECT_EQ(library.items().first().name, QStringLiteral("b.txt"));

    QDir().mkpath(pathFor("w/other"));
    ASSERT_TRUE(workspace->dropSidebarItems({url("w/papers/c.txt")}, url("w/other")));
    // The moved file keeps its place in the library, so it is still at index 1.
    EXPECT_EQ(library.bookmarkedPaths().at(1), pathFor("w/other/c.txt"));

    ASSERT_TRUE(workspace->moveSidebarItemToTrash(url("w/papers")));
    // The trashed folder takes its own bookmark and that of the file inside it along; the file
    // moved out earlier keeps its bookmark.
    EXPECT_EQ(library.bookmarkedPaths(), QStringList{pathFor("w/other/c.txt")});
}

} // namespace
