/*
 * Builds a real workspace and checks what FindInFilesScope derives from its folders, its name and
 * its root override. One workspace goes through the states in turn, each step adding to what the
 * last one set, so the steps cannot be reordered freely.
 */
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/FindInFilesScope.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/UserDefaults.h"
#include "support/IsolatedTest.h"

namespace {

class FindInFilesScopeTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        workspace = std::make_unique<Workspace>(UserDefaults::standard(), std::nullopt,
                                                std::make_unique<SessionSnapshotStore>(pathFor(u"backups"_qs)),
                                                bookmarks, library, WindowScope::main());
    }

    void TearDown() override
    {
        // The workspace goes before the base class tears down, the reverse of the order in SetUp.
        workspace.reset();
        IsolatedTest::TearDown();
    }

    static WorkspaceFolder folder(const char *path) { return WorkspaceFolder{QUrl::fromLocalFile(path), {}}; }

    // Declared ahead of workspace, so both are built before it and destroyed after it.
    BookmarkStore bookmarks{UserDefaults::standard(), u"securityScopedBookmarks"_qs};
    BookmarkLibrary library;
    std::unique_ptr<Workspace> workspace;
};

TEST_F(FindInFilesScopeTest, NamesWhatFindInFilesSearches)
{
    EXPECT_EQ(FindInFilesScope::folderRoot(*workspace), std::nullopt);
    EXPECT_EQ(FindInFilesScope::description(*workspace), std::nullopt) << "shown as \"No folder open\"";
    EXPECT_TRUE(FindInFilesScope::paths(*workspace).isEmpty());

    workspace->setWorkspaceFolders({folder("/src/one")});
    EXPECT_EQ(FindInFilesScope::folderRoot(*workspace), QUrl::fromLocalFile(u"/src/one"_qs));
    EXPECT_EQ(FindInFilesScope::description(*workspace), u"/src/one"_qs);

    // With one folder the description is its path. With several it is a count, while paths still
    // lists them in workspace order.
    workspace->setWorkspaceFolders({folder("/src/one"), folder("/src/two"), folder("/src/three")});
    EXPECT_EQ(FindInFilesScope::description(*workspace), u"3 folders"_qs);
    EXPECT_EQ(FindInFilesScope::paths(*workspace), (QStringList{u"/src/one"_qs, u"/src/two"_qs, u"/src/three"_qs}));

    // A workspace name replaces the count "3 folders" from the step before.
    workspace->setWorkspaceName(u"Project"_qs);
    EXPECT_EQ(FindInFilesScope::description(*workspace), u"Project"_qs);

    // The override outranks the name, which is still "Project" here, and narrows the search to
    // this one path.
    workspace->setFindInFilesRootOverride(QUrl::fromLocalFile(u"/src/two/lib"_qs));
    EXPECT_EQ(FindInFilesScope::description(*workspace), u"/src/two/lib"_qs);
    EXPECT_EQ(FindInFilesScope::paths(*workspace), QStringList{u"/src/two/lib"_qs});
    // folderRoot ignores the override and stays with the first workspace folder.
    EXPECT_EQ(FindInFilesScope::folderRoot(*workspace), QUrl::fromLocalFile(u"/src/one"_qs));
}

} // namespace
