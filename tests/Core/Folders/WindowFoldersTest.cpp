/*
 * Checks how a window gains, loses, remembers and saves its workspace folders. Each test builds a
 * workspace over real folders, with alerts and file panels replaced by recorders that answer from
 * preset values. It then acts through `workspace->folders()` and compares what the window shows
 * with what was stored: the two remembered paths in the user defaults, the bookmark table, the
 * recent lists and the workspace file on disk. Many tests hinge on the difference between a
 * remembered root and a transient one, which is shown without touching the stored keys.
 */
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/FindInFilesModel.h"
#include "Core/Find/PathKey.h"
#include "Core/Folders/FolderWatcher.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/AlertPresenter.h"
#include "Core/Window/FilePanelPresenter.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"

#include "Platform/UserDefaults.h"
#include "../Workspace/WorkspaceTestParts.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

// Keeps the message text of each alert in order and answers 0 at once, so a test never waits for a
// person and can count what was shown.
class RecordingAlerts : public AlertPresenter {
public:
    int present(const Alert &alert) override
    {
        shown << alert.messageText;
        return 0;
    }
    QStringList shown;
};

// Answers the folder and save panels as a person would have, and notes what was asked.
class AnsweringPanels : public FilePanelPresenter {
public:
    // Opening files plays no part in these tests, so this panel answers as if cancelled.
    QList<QUrl> chooseFilesToOpen(const OpenPanel &) override { return {}; }
    QList<QUrl> chooseFolders(const FolderPanel &panel) override
    {
        folderRequests << panel.message;
        return folders;
    }
    std::optional<QUrl> chooseSaveLocation(const SavePanel &panel) override
    {
        saveRequests << panel;
        return saveAt;
    }
    // The answer to the next folder panel, set by the test beforehand; left empty it stands for a
    // cancelled panel.
    QList<QUrl> folders;
    // The answer to the save panel; unset means the person cancelled.
    std::optional<QUrl> saveAt;
    QStringList folderRequests;
    QList<SavePanel> saveRequests;
};

class WindowFoldersTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The shared settings outlive a single test, so they are reset here and again in
        // `TearDown`; otherwise recent projects of one test would show up in the next.
        AppSettings::resetSharedForTesting();
        for (const char *folder : {"w/app/src", "w/lib", "w/docs"})
            ASSERT_TRUE(QDir().mkpath(pathFor(QString::fromUtf8(folder))));
        // Made here, once the test's own standard defaults are in place.
        bookmarks = makeTestBookmarkStore();
        workspace = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups")));
        // The workspace is handed the addresses of fixture members, so `alerts` and `panels` have
        // to outlive it.
        workspace->setAlertPresenter(&alerts);
        workspace->setFilePanelPresenter(&panels);
    }

    void TearDown() override
    {
        // The workspace was built over `*bookmarks`, so it has to go before the store does. The
        // base class comes last because the steps before it still belong to the isolated
        // surroundings it set up.
        workspace.reset();
        bookmarks.reset();
        AppSettings::resetSharedForTesting();
        IsolatedTest::TearDown();
    }

    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(pathFor(relative)); }
    // A folder without a name of its own, which is how folders added by URL compare equal.
    WorkspaceFolder folder(const QString &relative) const { return WorkspaceFolder{url(relative), std::nullopt}; }
    std::optional<QString> stored(const QString &key) const { return UserDefaults::standard().stringForKey(key); }
    // The table is keyed by canonical path, so a path spelled through a link or with ".." is
    // resolved before the lookup. No table at all counts as no bookmark.
    bool hasBookmark(const QString &relative) const
    {
        const auto table = UserDefaults::standard().dictionaryForKey(QStringLiteral("securityScopedBookmarks"));
        return table && table->contains(PathKey::canonicalPath(pathFor(relative)));
    }

    static QByteArray contents(const QString &path)
    {
        return readTestFile(path);
    }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // A clean document of the file at `relative`, shown as the active tab.
    void showFile(const QString &relative)
    {
        // The file and the document get the same text, so the document has no unsaved change. The
        // new document replaces the whole document list and becomes the sole, selected tab of the
        // first group, which makes it the active one whatever was shown before.
        write(pathFor(relative), "text");
        auto *document = new EditorDocument(QUuid::createUuid(), url(relative), LoadedFile{QStringLiteral("text"), TextEncoding::utf8(), LineEnding::lf});
        workspace->setDocuments({document});
        QList<EditorGroup> groups = workspace->groups();
        groups.first().documentIDs = {document->id()};
        groups.first().selectedID = document->id();
        workspace->setGroups(groups);
    }

    std::unique_ptr<BookmarkStore> bookmarks;
    BookmarkLibrary library;
    RecordingAlerts alerts;
    AnsweringPanels panels;
    std::unique_ptr<Workspace> workspace;
};

// At most one of these two keys is expected to hold the window's project: opening a folder clears
// the file key, and saving a workspace file clears the folder key.
const QString folderKey = QStringLiteral("workspaceFolderPath");
const QString fileKey = QStringLiteral("workspaceFilePath");

TEST_F(WindowFoldersTest, OpeningAFolderRemembersItAndShowsTheTree)
{
    // A leftover workspace file path, planted so that its removal by opening a folder can be seen.
    UserDefaults::standard().setString(QStringLiteral("/old.code-workspace"), fileKey);
    panels.folders = {url(QStringLiteral("w/app"))};
    workspace->folders().openFolderPanel();
    EXPECT_EQ(panels.folderRequests, QStringList{QStringLiteral("Open a folder as workspace")});
    EXPECT_EQ(workspace->folders().workspaceFolders(), QList<WorkspaceFolder>{folder(QStringLiteral("w/app"))});
    EXPECT_EQ(stored(folderKey), pathFor(QStringLiteral("w/app")));
    EXPECT_FALSE(stored(fileKey).has_value());
    EXPECT_FALSE(workspace->folders().hasTransientFolderRoot);
    EXPECT_TRUE(hasBookmark(QStringLiteral("w/app")));
    EXPECT_EQ(AppSettings::shared().recentProjects().value(0), pathFor(QStringLiteral("w/app")));
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::files());
    EXPECT_TRUE(workspace->chrome().showSidebar());
    EXPECT_EQ(workspace->folders().windowTitle(), QStringLiteral("app"));
    EXPECT_EQ(workspace->folders().folderWatcher().watchedPaths(), QStringList{pathFor(QStringLiteral("w/app"))});

    // A folder from outside the window is shown, not remembered; a plain file is no folder.
    workspace->folders().applyFolderRoot(url(QStringLiteral("w/lib")), false);
    // The stored key still names w/app, although the window now shows w/lib.
    EXPECT_TRUE(workspace->folders().hasTransientFolderRoot);
    EXPECT_EQ(stored(folderKey), pathFor(QStringLiteral("w/app")));
    write(pathFor(QStringLiteral("w/file.txt")), "x");
    workspace->folders().applyFolderRoot(url(QStringLiteral("w/file.txt")), true);
    // The plain file was refused even though it was to be remembered, and the former root stays.
    EXPECT_EQ(workspace->folders().folderRoot(), url(QStringLiteral("w/lib")));
}

TEST_F(WindowFoldersTest, AddingFoldersSkipsWhatIsThereAndRemembersOnlyTheFirstOfAnEmptyWindow)
{
    // Made now but used further down, where adding the link must be recognised as adding w/lib
    // again.
    ASSERT_TRUE(QFile::link(pathFor(QStringLiteral("w/lib")), pathFor(QStringLiteral("w/lib-link"))));
    QSignalSpy refreshes(&workspace->folders(), &WindowFolders::folderRefreshTokenChanged);
    // Set beforehand so that the check below can show that adding folders clears the search's own
    // root.
    workspace->findInFiles().setRootOverride(url(QStringLiteral("w/docs")));
    // Four URLs yield two folders: w/app/../lib is w/lib once more and w/missing doesn't exist.
    // The order given is kept, so w/lib is first and is the one remembered.
    workspace->folders().addWorkspaceFolders({url(QStringLiteral("w/lib")), url(QStringLiteral("w/app/../lib")),
                                    url(QStringLiteral("w/missing")), url(QStringLiteral("w/app"))});
    EXPECT_EQ(workspace->folders().workspaceFolders(), (QList<WorkspaceFolder>{folder(QStringLiteral("w/lib")), folder(QStringLiteral("w/app"))}));
    EXPECT_EQ(stored(folderKey), pathFor(QStringLiteral("w/lib")));
    EXPECT_FALSE(workspace->findInFiles().rootOverride().has_value());
    // One renewal for the whole call, not one for each folder added.
    EXPECT_EQ(refreshes.size(), 1);
    EXPECT_EQ(workspace->folders().windowTitle(), QStringLiteral("2 Folders"));
    EXPECT_EQ(workspace->folders().workspaceScopeDescription(), QStringLiteral("2 folders"));

    // A link to a root adds nothing; adding to a window with folders writes no key.
    UserDefaults::standard().removeObject(folderKey);
    workspace->folders().addWorkspaceFolders({url(QStringLiteral("w/lib-link"))});
    EXPECT_EQ(workspace->folders().workspaceFolders().size(), 2);
    workspace->folders().addWorkspaceFolders({url(QStringLiteral("w/docs"))});
    EXPECT_EQ(workspace->folders().workspaceFolders().size(), 3);
    EXPECT_FALSE(stored(folderKey).has_value());
}

TEST_F(WindowFoldersTest, AnEmptyTransientWindowAddsWithoutTouchingTheKeys)
{
    workspace->folders().applyFolderRoot(url(QStringLiteral("w/app")), false);
    workspace->folders().closeFolder();
    // Closing clears the transient flag, so it is set again by hand to get a window that is both
    // empty and transient. Without it, w/lib would be remembered as the first folder of an
    // ordinary empty window.
    workspace->folders().hasTransientFolderRoot = true;
    workspace->folders().addWorkspaceFolders({url(QStringLiteral("w/lib"))});
    EXPECT_FALSE(stored(folderKey).has_value());
}

TEST_F(WindowFoldersTest, RemovingTheLastFolderClosesAndClosingForgetsTheKeys)
{
    workspace->folders().addWorkspaceFolders({url(QStringLiteral("w/app")), url(QStringLiteral("w/lib"))});
    // Planted to show that closing the last folder also forgets the document paths kept for it.
    UserDefaults::standard().setString(QStringLiteral("/older"), QStringLiteral("openDocumentPaths.folder"));
    // Folders are matched by where they lead and not by spelling: w/app/src/.. removes w/app.
    workspace->folders().removeWorkspaceFolder(folder(QStringLiteral("w/app/src/..")));
    EXPECT_EQ(workspace->folders().workspaceFolders(), QList<WorkspaceFolder>{folder(QStringLiteral("w/lib"))});
    // Removing the first folder moves the stored key on to the next one, so a remembered window
    // keeps naming a folder it still shows.
    EXPECT_EQ(stored(folderKey), pathFor(QStringLiteral("w/lib")));
    EXPECT_FALSE(hasBookmark(QStringLiteral("w/app")));
    // A folder the window doesn't hold is ignored.
    workspace->folders().removeWorkspaceFolder(folder(QStringLiteral("w/docs")));
    EXPECT_EQ(workspace->folders().workspaceFolders().size(), 1);

    // Taking out the last folder acts as closing: keys, bookmark and watched paths all go, and the
    // title falls back to a fixed name.
    workspace->folders().removeWorkspaceFolder(folder(QStringLiteral("w/lib")));
    EXPECT_TRUE(workspace->folders().workspaceFolders().isEmpty());
    EXPECT_FALSE(workspace->folders().folderRoot().has_value());
    EXPECT_FALSE(stored(folderKey).has_value());
    EXPECT_FALSE(stored(QStringLiteral("openDocumentPaths.folder")).has_value());
    EXPECT_FALSE(hasBookmark(QStringLiteral("w/lib")));
    EXPECT_EQ(workspace->folders().windowTitle(), QStringLiteral("Halvenor"));
    EXPECT_TRUE(workspace->folders().folderWatcher().watchedPaths().isEmpty());
}

TEST_F(WindowFoldersTest, ClosingATransientFolderKeepsTheRememberedOne)
{
    workspace->folders().applyFolderRoot(url(QStringLiteral("w/app")), true);
    // First w/app is opened and remembered, then both folders are applied with a final false,
    // which makes them transient. Closing must therefore leave the key and bookmark of w/app
    // alone, and w/lib never gains a bookmark.
    workspace->folders().applyWorkspace({folder(QStringLiteral("w/app")), folder(QStringLiteral("w/lib"))}, std::nullopt, std::nullopt,
                              {}, {}, false);
    workspace->folders().closeFolder();
    EXPECT_EQ(stored(folderKey), pathFor(QStringLiteral("w/app")));
    EXPECT_TRUE(hasBookmark(QStringLiteral("w/app")));
    EXPECT_FALSE(hasBookmark(QStringLiteral("w/lib")));
    EXPECT_FALSE(workspace->folders().hasTransientFolderRoot);
}

TEST_F(WindowFoldersTest, PathsAndScopesFollowTheFolderThatHoldsAnItem)
{
    ASSERT_TRUE(QDir().mkpath(pathFor(QStringLiteral("w/x"))));
    // The roots are nested on purpose: main.c lies in both w and w/app, and the deeper one must
    // win. A file in neither falls back to the first root.
    workspace->folders().addWorkspaceFolders({url(QStringLiteral("w")), url(QStringLiteral("w/app"))});
    showFile(QStringLiteral("w/app/src/main.c"));
    EXPECT_EQ(workspace->folders().activeFolderRoot(), url(QStringLiteral("w/app")));
    showFile(QStringLiteral("w/x/notes.txt"));
    EXPECT_EQ(workspace->folders().activeFolderRoot(), url(QStringLiteral("w")));
    showFile(QStringLiteral("outside.txt"));
    EXPECT_EQ(workspace->folders().activeFolderRoot(), url(QStringLiteral("w")));

    EXPECT_EQ(workspace->folders().relativePath(url(QStringLiteral("w/app"))), QStringLiteral("."));
    EXPECT_EQ(workspace->folders().relativePath(url(QStringLiteral("w/app/src/main.c"))), QStringLiteral("src/main.c"));
    EXPECT_EQ(workspace->folders().relativePath(url(QStringLiteral("w/x/notes.txt"))), QStringLiteral("x/notes.txt"));
    EXPECT_EQ(workspace->folders().relativePath(url(QStringLiteral("outside.txt"))), std::nullopt);
    // The static form gives an empty string for the root itself, where the member above gives ".".
    EXPECT_EQ(WindowFolders::relativePath(url(QStringLiteral("w")), url(QStringLiteral("w"))), QString());
    // "wx" begins with "w" but isn't inside it, so a plain prefix comparison of the paths would be
    // wrong here.
    EXPECT_EQ(WindowFolders::relativePath(url(QStringLiteral("wx")), url(QStringLiteral("w"))), std::nullopt);
    EXPECT_TRUE(workspace->folders().isWorkspaceRoot(url(QStringLiteral("w/app/src/.."))));
    EXPECT_FALSE(workspace->folders().isWorkspaceRoot(url(QStringLiteral("w/app/src"))));

    // Both roots are listed although w already contains w/app; a root override then replaces the
    // whole list.
    EXPECT_EQ(workspace->findInFiles().scopePaths(), (QStringList{pathFor(QStringLiteral("w")), pathFor(QStringLiteral("w/app"))}));
    workspace->findInFiles().setRootOverride(url(QStringLiteral("elsewhere")));
    EXPECT_EQ(workspace->findInFiles().scopePaths(), QStringList{pathFor(QStringLiteral("elsewhere"))});
    EXPECT_EQ(workspace->findInFiles().scopeDescription(), pathFor(QStringLiteral("elsewhere")));

    // Setting a new root also drops the override, as the search's description shows. A single
    // folder is described by its path, several by their count.
    workspace->folders().setFolderRoot(url(QStringLiteral("w/lib")));
    EXPECT_EQ(workspace->folders().workspaceScopeDescription(), pathFor(QStringLiteral("w/lib")));
    EXPECT_EQ(workspace->findInFiles().scopeDescription(), pathFor(QStringLiteral("w/lib")));
    workspace->folders().setFolderRoot(std::nullopt);
    EXPECT_EQ(workspace->folders().workspaceScopeDescription(), std::nullopt);
    EXPECT_TRUE(workspace->findInFiles().scopePaths().isEmpty());
}

TEST_F(WindowFoldersTest, NamesAProjectForAWorkspaceFileOrAFolder)
{
    EXPECT_FALSE(WindowFolders::namesAProject({}));
    // A folder has to exist to count, and a file that is not a workspace file doesn't.
    EXPECT_FALSE(WindowFolders::namesAProject({url(QStringLiteral("w/missing")), url(QStringLiteral("a.txt"))}));
    EXPECT_TRUE(WindowFolders::namesAProject({url(QStringLiteral("a.txt")), url(QStringLiteral("w"))}));
    // Workspace files are told by their suffix alone, in any letter case, so one that no longer
    // exists still names a project.
    EXPECT_TRUE(WindowFolders::namesAProject({url(QStringLiteral("gone/Site.Code-Workspace"))}));
}

TEST_F(WindowFoldersTest, SavingWritesTheFileAndMakesItTheWindowsWorkspace)
{
    workspace->folders().addWorkspaceFolders({url(QStringLiteral("w/app")), url(QStringLiteral("w/lib"))});
    workspace->folders().workspaceFileExclusions = {QStringLiteral("out")};
    // The name is given without a suffix, and the file is written as Site.code-workspace.
    ASSERT_TRUE(workspace->folders().saveWorkspace(url(QStringLiteral("w/Site"))));
    const QString file = pathFor(QStringLiteral("w/Site.code-workspace"));
    // The paths are relative to the folder holding the file, w, so w/app is written as "app". The
    // exclusion becomes a key with the value true. The text is compared byte for byte, so
    // indentation and the spaces around colons count too.
    EXPECT_EQ(contents(file).toStdString(), "{\n  \"folders\" : [\n    {\n      \"path\" : \"app\"\n    },\n"
                                            "    {\n      \"path\" : \"lib\"\n    }\n  ],\n  \"settings\" : {\n"
                                            "    \"files.exclude\" : {\n      \"out\" : true\n    }\n  }\n}\n");
    EXPECT_EQ(workspace->folders().workspaceFileURL, QUrl::fromLocalFile(file));
    EXPECT_EQ(workspace->folders().workspaceName(), QStringLiteral("Site"));
    EXPECT_EQ(workspace->folders().windowTitle(), QStringLiteral("Site"));
    EXPECT_EQ(stored(fileKey), file);
    EXPECT_FALSE(stored(folderKey).has_value());
    EXPECT_TRUE(hasBookmark(QStringLiteral("w/Site.code-workspace")));
    EXPECT_EQ(AppSettings::shared().recentFiles().value(0), file);
    EXPECT_EQ(AppSettings::shared().recentProjects().value(0), file);

    // Adding a folder rewrites the file at once; removing one leaves it as it is.
    workspace->folders().addWorkspaceFolders({url(QStringLiteral("w/docs"))});
    EXPECT_TRUE(contents(file).contains("\"path\" : \"docs\""));
    // Taken after docs was added, so that the removal is compared with the latest text.
    const QByteArray withDocs = contents(file);
    workspace->folders().removeWorkspaceFolder(folder(QStringLiteral("w/lib")));
    EXPECT_EQ(contents(file), withDocs);
    EXPECT_EQ(stored(fileKey), file);
}

TEST_F(WindowFoldersTest, AFileThatCannotBeWrittenBackFaithfullyIsLeftAlone)
{
    workspace->folders().addWorkspaceFolders({url(QStringLiteral("w/app"))});
    // Saving over an existing file takes its content into account, so a file that can't be carried
    // over must be refused. The first text has no object to hold the folders, and the second holds
    // a number JSON has no form for. In both cases the file stays byte for byte, the window isn't
    // tied to it and one alert appears.
    for (const QByteArray &text : {QByteArray("[\"not an object\"]"), QByteArray("{folders: [], settings: {zoom: Infinity}}")}) {
        alerts.shown.clear();
        const QString file = pathFor(QStringLiteral("w/odd.code-workspace"));
        write(file, text);
        EXPECT_FALSE(workspace->folders().saveWorkspace(QUrl::fromLocalFile(file)));
        EXPECT_EQ(contents(file), text);
        EXPECT_FALSE(workspace->folders().workspaceFileURL.has_value());
        ASSERT_EQ(alerts.shown.size(), 1);
        EXPECT_TRUE(alerts.shown.first().startsWith(QStringLiteral("Could not save workspace “odd.code-workspace”.\n")))
            << alerts.shown.first().toStdString();
    }
    // The list is cleared at the start of each round, so this reads the alert of the second text,
    // which names the value by its path of keys.
    EXPECT_TRUE(alerts.shown.first().endsWith(QStringLiteral("The value at “settings › zoom” is Infinity, which JSON can’t hold.")));
}

TEST_F(WindowFoldersTest, OpeningAWorkspaceFileAppliesItsFoldersOrSaysItHasNone)
{
    const QString file = pathFor(QStringLiteral("w/team.code-workspace"));
    // Written with a comment, bare keys, single quotes and a trailing comma, which the reader has
    // to accept. Only w/app carries a name, and `dist: true` becomes the search exclusion "dist".
    write(file, "// shared\n{folders: [{path: 'app', name: 'App'}, {path: 'lib'},], settings: {'search.exclude': {dist: true}}}");
    ASSERT_TRUE(workspace->folders().openWorkspace(QUrl::fromLocalFile(file), true));
    EXPECT_EQ(workspace->folders().workspaceFolders(), (QList<WorkspaceFolder>{WorkspaceFolder{url(QStringLiteral("w/app")), QStringLiteral("App")},
                                                                    folder(QStringLiteral("w/lib"))}));
    EXPECT_EQ(workspace->folders().workspaceName(), QStringLiteral("team"));
    EXPECT_EQ(workspace->folders().workspaceSearchExclusions, QStringList{QStringLiteral("dist")});
    EXPECT_EQ(stored(fileKey), file);
    EXPECT_EQ(AppSettings::shared().recentFiles().value(0), file);

    const QString empty = pathFor(QStringLiteral("w/empty.code-workspace"));
    write(empty, "{\"folders\": [{\"path\": \"gone\"}]}");
    EXPECT_FALSE(workspace->folders().openWorkspace(QUrl::fromLocalFile(empty), true));
    write(empty, "{\"folders\": [\n}");
    EXPECT_FALSE(workspace->folders().openWorkspace(QUrl::fromLocalFile(empty), false));
    ASSERT_EQ(alerts.shown.size(), 2);
    EXPECT_EQ(alerts.shown.at(0), QStringLiteral("The workspace “empty.code-workspace” does not contain a reachable local folder."));
    EXPECT_TRUE(alerts.shown.at(1).contains(QStringLiteral("(line 2, column 1)"))) << alerts.shown.at(1).toStdString();
    // A failed opening leaves the earlier workspace and its stored key in place.
    EXPECT_EQ(workspace->folders().workspaceName(), QStringLiteral("team"));
    EXPECT_EQ(stored(fileKey), file);
}

TEST_F(WindowFoldersTest, AddingToAnOpenedFileRewritesItsFoldersAndKeepsTheRest)
{
    const QString file = pathFor(QStringLiteral("w/team.code-workspace"));
    // Mixes the lenient syntax with settings the window doesn't use, to see what survives a
    // rewrite.
    write(file, R"(// shared with VS Code
{
  "settings": { "editor.rulers": [80, 120,], "files.exclude": { "out": true } },
  "folders": [ { "path": "app", "name": "App", "uri": "ignored" }, ],
  "launch": { "version": "0.2.0" },
  'extensions': { recommendations: ["a.b"] },
}
)");
    ASSERT_TRUE(workspace->folders().openWorkspace(QUrl::fromLocalFile(file), true));
    workspace->folders().addWorkspaceFolders({url(QStringLiteral("w/lib"))});
    EXPECT_TRUE(alerts.shown.isEmpty()) << alerts.shown.value(0).toStdString();
    // The top-level keys keep their order and unrelated values stay, but the text is written anew
    // as strict JSON: the comment and trailing commas are gone. Folder entries are rebuilt from
    // name and path, so "uri" is dropped, and the added w/lib has no name to write.
    EXPECT_EQ(contents(file).toStdString(), R"({
  "settings" : {
    "editor.rulers" : [
      80,
      120
    ],
    "files.exclude" : {
      "out" : true
    }
  },
  "folders" : [
    {
      "name" : "App",
      "path" : "app"
    },
    {
      "path" : "lib"
    }
  ],
  "launch" : {
    "version" : "0.2.0"
  },
  "extensions" : {
    "recommendations" : [
      "a.b"
    ]
  }
}
)");
}

TEST_F(WindowFoldersTest, ANewWorkspaceIsAppliedAndOfferedForSaving)
{
    panels.folders = {url(QStringLiteral("w/lib")), url(QStringLiteral("w/missing")), url(QStringLiteral("w/app")),
                      url(QStringLiteral("w/lib/."))};
    // False because no save location was given, yet the folders have been applied already: a
    // cancelled save doesn't undo them. Of the four answers, w/missing doesn't exist and w/lib/.
    // repeats w/lib.
    EXPECT_FALSE(workspace->folders().newWorkspacePanel());
    EXPECT_EQ(workspace->folders().workspaceFolders(), (QList<WorkspaceFolder>{folder(QStringLiteral("w/lib")), folder(QStringLiteral("w/app"))}));
    EXPECT_FALSE(workspace->folders().workspaceFileURL.has_value());
    ASSERT_EQ(panels.saveRequests.size(), 1);
    EXPECT_EQ(panels.saveRequests.first().suggestedName, QStringLiteral("lib.code-workspace"));
    EXPECT_EQ(panels.saveRequests.first().directory, pathFor(QStringLiteral("w")));

    panels.saveAt = url(QStringLiteral("w/both.code-workspace"));
    EXPECT_TRUE(workspace->folders().saveWorkspacePanel());
    // Still named after the first folder, as no workspace file existed when this panel was asked
    // for. The next request takes its name from the file just saved.
    EXPECT_EQ(panels.saveRequests.last().suggestedName, QStringLiteral("lib.code-workspace"));
    EXPECT_TRUE(workspace->folders().saveWorkspacePanel());
    EXPECT_EQ(panels.saveRequests.last().suggestedName, QStringLiteral("both.code-workspace"));

    // Cancelling the folder panel comes before anything is applied, so the two folders stay.
    panels.folders.clear();
    EXPECT_FALSE(workspace->folders().newWorkspacePanel());
    EXPECT_EQ(workspace->folders().workspaceFolders().size(), 2);
}

TEST_F(WindowFoldersTest, TheSessionRestoreInstallsARememberedFileOrFolderQuietly)
{
    const QString file = pathFor(QStringLiteral("w/kept.code-workspace"));
    write(file, "{\"folders\": [{\"path\": \"docs\"}], \"settings\": {\"files.exclude\": {\"*.o\": true}}}");
    // Restoring installs the folders and exclusions and stores the file key, but adds no bookmark
    // for w/docs, no recent project and no switch to the files panel, unlike opening by hand.
    EXPECT_TRUE(workspace->folders().restoreWorkspaceFile(QUrl::fromLocalFile(file)));
    EXPECT_EQ(workspace->folders().workspaceFolders(), QList<WorkspaceFolder>{folder(QStringLiteral("w/docs"))});
    EXPECT_EQ(workspace->folders().workspaceFileExclusions, QStringList{QStringLiteral("*.o")});
    EXPECT_EQ(stored(fileKey), file);
    EXPECT_FALSE(hasBookmark(QStringLiteral("w/docs")));
    EXPECT_TRUE(AppSettings::shared().recentProjects().isEmpty());
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::documents());

    EXPECT_FALSE(workspace->folders().restoreWorkspaceFile(url(QStringLiteral("w/none.code-workspace"))));
    EXPECT_FALSE(workspace->folders().restoreFolderRoot(url(QStringLiteral("w/none"))));
    // Restoring a folder replaces the workspace file restored earlier, along with its exclusions,
    // which would otherwise go on hiding files in w/app.
    EXPECT_TRUE(workspace->folders().restoreFolderRoot(url(QStringLiteral("w/app"))));
    EXPECT_EQ(workspace->folders().workspaceFolders(), QList<WorkspaceFolder>{folder(QStringLiteral("w/app"))});
    EXPECT_FALSE(workspace->folders().workspaceFileURL.has_value());
    EXPECT_TRUE(workspace->folders().workspaceFileExclusions.isEmpty());
    EXPECT_EQ(stored(folderKey), pathFor(QStringLiteral("w/app")));
}

TEST_F(WindowFoldersTest, AFileMadeInAFolderRenewsTheRefreshTokenAfterTheQuietPeriod)
{
    workspace->folders().addWorkspaceFolders({url(QStringLiteral("w/app"))});
    // A file made before the watches are in place could go unnoticed, so the test waits here
    // before it writes or notes the tokens.
    ASSERT_TRUE(workspace->folders().folderWatcher().waitUntilWatching(5s));
    const QUuid refresh = workspace->folders().folderRefreshToken;
    const QUuid content = workspace->folders().folderContentToken;
    QSignalSpy refreshes(&workspace->folders(), &WindowFolders::folderRefreshTokenChanged);
    QElapsedTimer sinceWrite;
    // Started before the write, so the time measured can't come out shorter than the real delay
    // since the change.
    sinceWrite.start();
    write(pathFor(QStringLiteral("w/app/new.txt")), "x");
    ASSERT_TRUE(refreshes.wait(30'000));
    // Converted to whole milliseconds to match `elapsed()`. The cast rounds towards zero, so the
    // check never asks for more than the quiet period.
    const auto quiet = std::chrono::duration_cast<std::chrono::milliseconds>(
        FolderChangeCoalescer::forWorkspace().quietPeriod());
    EXPECT_GE(sinceWrite.elapsed(), quiet.count()) << "held back while the folder may not be quiet yet";
    EXPECT_NE(workspace->folders().folderRefreshToken, refresh);
    // When the signal arrives, the new file has renewed the refresh token alone.
    EXPECT_EQ(workspace->folders().folderContentToken, content);
}

} // namespace
