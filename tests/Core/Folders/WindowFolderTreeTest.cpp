/*
 * Drives the folder tree of a window: which row is chosen, how keys move that choice, what a
 * reveal changes and which entries a listing leaves out. The fixture builds a small tree on disk
 * and sets it as the folder root, so the rows come from real files. Tests act through
 * `workspace->folders()` and read the outcome back from the same object as the chosen row, the
 * expanded folders and the last reveal request. The last test also runs a lister on a second
 * thread, because listing there may delete files while listing on the main thread does not.
 */
#include "Core/Window/WindowChrome.h"
#include "../Workspace/WorkspaceFilesFixture.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include <unistd.h>

namespace {

using Key = WindowFolders::FolderTreeKey;

// A window over the folder "w":
//   w/a/ (a/x.txt, a/y/ with y/deep.txt), w/b/, w/c.txt, w/image.png (binary), w/z.txt
class WindowFolderTreeTest : public WorkspaceFilesTest {
protected:
    void SetUp() override
    {
        WorkspaceFilesTest::SetUp();
        for (const char *folder : {"w/a/y", "w/b"})
            QDir().mkpath(pathFor(QString::fromUtf8(folder)));
        for (const char *file : {"w/a/x.txt", "w/a/y/deep.txt", "w/c.txt", "w/z.txt"})
            write(QString::fromUtf8(file), "text\n");
        // The length is given because the bytes contain NULs: built from the bare literal, the
        // array would end at the first one and hold 4 bytes instead of 6.
        write(QStringLiteral("w/image.png"), QByteArray("\x89PNG\0\0", 6));
        workspace->folders().setFolderRoot(url("w"));
    }

    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(pathFor(relative)); }
    QString selectedRow() const
    {
        const std::optional<QUrl> row = workspace->folders().selectedFolderTreeRow();
        return row ? QDir(pathFor("w")).relativeFilePath(row->toLocalFile()) : QStringLiteral("<none>");
    }
    void expand(const QString &relative) { workspace->folders().setFolderExpanded(url(relative).path(), true); }
    bool expanded(const QString &relative) const { return workspace->folders().isFolderExpanded(url(relative).path()); }
};

// A choice made by hand is tied to the document active at that moment. With c.txt active, w/b is
// chosen; opening z.txt makes the highlight follow z.txt, and going back to c.txt brings w/b back,
// so the choice was set aside and not lost. Passing true to `selectSidebarItem` keeps no choice,
// and the highlight falls back to the active document.
TEST_F(WindowFolderTreeTest, TheChosenRowHoldsOnlyWhileItsDocumentStaysActive)
{
    EditorDocument *first = opened(QStringLiteral("w/c.txt"), "c\n");
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(workspace->folders().selectedSidebarPath(), QFileInfo(pathFor("w/c.txt")).canonicalFilePath());

    workspace->folders().selectSidebarItem(url("w/b"), false);
    EXPECT_EQ(workspace->folders().selectedSidebarPath(), QFileInfo(pathFor("w/b")).canonicalFilePath());

    EditorDocument *second = opened(QStringLiteral("w/z.txt"), "z\n");
    EXPECT_EQ(workspace->folders().selectedSidebarPath(), QFileInfo(pathFor("w/z.txt")).canonicalFilePath());
    workspace->select(*first);
    EXPECT_EQ(workspace->folders().selectedSidebarPath(), QFileInfo(pathFor("w/b")).canonicalFilePath());

    workspace->folders().selectSidebarItem(url("w/a/x.txt"), true);
    EXPECT_EQ(workspace->folders().selectedSidebarPath(), QFileInfo(pathFor("w/c.txt")).canonicalFilePath());
    (void)second;
}

TEST_F(WindowFolderTreeTest, KeysWalkTheRowsAsDrawn)
{
    // Nothing chosen: up or down picks the root, the others do nothing.
    workspace->folders().pressInFolderTree(Key::right);
    EXPECT_EQ(selectedRow(), "<none>");
    workspace->folders().pressInFolderTree(Key::down);
    EXPECT_EQ(selectedRow(), ".");

    // Each step starts from the state the one before it left, so a row can't be moved or removed
    // without retracing those after it. `expanded` is the full set of open folders after the key,
    // not just what that key changed.
    const struct {
        Key key;
        const char *selected;
        QStringList expanded;
    } steps[] = {
        {Key::right, ".", {"."}},            // a collapsed folder opens
        {Key::right, "a", {"."}},            // an open one goes to its first child
        {Key::down, "b", {"."}},             // a collapsed folder is passed over
        {Key::up, "a", {"."}},
        {Key::open, "a", {".", "a"}},        // open toggles a folder
        {Key::down, "a/y", {".", "a"}},
        {Key::right, "a/y", {".", "a", "a/y"}},
        {Key::down, "a/y/deep.txt", {".", "a", "a/y"}},
        {Key::down, "a/x.txt", {".", "a", "a/y"}},
        {Key::down, "b", {".", "a", "a/y"}}, // past the last child to the row after the folder
        {Key::up, "a/x.txt", {".", "a", "a/y"}},
        {Key::up, "a/y/deep.txt", {".", "a", "a/y"}},
        {Key::left, "a/y", {".", "a", "a/y"}},
        {Key::left, "a/y", {".", "a"}},      // an open folder closes and stays chosen
        {Key::left, "a", {".", "a"}},
        {Key::right, "a/y", {".", "a"}},
    };
    for (qsizetype index = 0; index < qsizetype(std::size(steps)); ++index) {
        const auto &step = steps[index];
        workspace->folders().pressInFolderTree(step.key);
        EXPECT_EQ(selectedRow(), QString::fromUtf8(step.selected)) << "step " << index;
        // All four folders are checked at every step, so a key that opens or closes the wrong
        // folder fails at once, even when the chosen row is right.
        for (const QString &folder : {QStringLiteral("."), QStringLiteral("a"), QStringLiteral("a/y"), QStringLiteral("b")})
            EXPECT_EQ(expanded(folder == "." ? QStringLiteral("w") : QStringLiteral("w/") + folder), step.expanded.contains(folder))
                << "step " << index << " folder " << folder.toStdString();
    }
    // The last row of the tree has nothing below it.
    workspace->folders().pressInFolderTree(Key::left);
    // Left takes the choice from the closed a/y to its parent a. Six presses then pass a/y,
    // a/x.txt, b, c.txt, image.png and reach z.txt; another row in the fixture changes this count.
    for (int press = 0; press < 6; ++press)
        workspace->folders().pressInFolderTree(Key::down);
    EXPECT_EQ(selectedRow(), "z.txt");
    workspace->folders().pressInFolderTree(Key::down);
    EXPECT_EQ(selectedRow(), "z.txt");
    ASSERT_TRUE(workspace->folders().revealRequest().has_value());
    // Moving by key asks for the row to be shown without centring it, while `reveal` asks for it
    // centred.
    EXPECT_FALSE(workspace->folders().revealRequest()->centred);
}

TEST_F(WindowFolderTreeTest, OpenOpensTextFilesAndLeavesBinaryOnes)
{
    workspace->folders().selectSidebarItem(url("w/image.png"), false);
    workspace->folders().pressInFolderTree(Key::open);
    EXPECT_TRUE(workspace->documents().isEmpty());
    EXPECT_TRUE(alerts.shown.isEmpty());

    workspace->folders().selectSidebarItem(url("w/c.txt"), false);
    workspace->folders().pressInFolderTree(Key::open);
    ASSERT_EQ(workspace->documents().size(), 1);
    // Opening the file drops the hand-made choice, leaving the highlight to follow the active
    // document.
    EXPECT_FALSE(workspace->folders().folderSelection.has_value());
}

TEST_F(WindowFolderTreeTest, RevealExpandsTheAncestorsAndShowsTheTree)
{
    // Starts with the sidebar hidden and on another panel, so the checks below can only pass if
    // the reveal changes both.
    workspace->chrome().setShowSidebar(false);
    workspace->setSidebarPanel(SidebarPanel::documents());

    ASSERT_TRUE(workspace->folders().reveal(url("w/a/y/deep.txt")));

    EXPECT_TRUE(expanded("w") && expanded("w/a") && expanded("w/a/y"));
    EXPECT_FALSE(expanded("w/b"));
    EXPECT_TRUE(workspace->chrome().showSidebar());
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::files());
    ASSERT_TRUE(workspace->folders().revealRequest().has_value());
    EXPECT_EQ(workspace->folders().revealRequest()->path, url("w/a/y/deep.txt").path());
    EXPECT_TRUE(workspace->folders().revealRequest()->centred);
    EXPECT_EQ(selectedRow(), "a/y/deep.txt");

    // Copies taken before the refused reveal, to show that a file outside the root leaves both the
    // request and the expanded folders as they were.
    const std::optional<WindowFolders::RevealRequest> before = workspace->folders().revealRequest();
    const QSet<QString> expandedBefore = workspace->folders().expandedFolders;
    write(QStringLiteral("elsewhere.txt"), "x");
    EXPECT_FALSE(workspace->folders().canReveal(url("elsewhere.txt")));
    EXPECT_FALSE(workspace->folders().reveal(url("elsewhere.txt")));
    EXPECT_EQ(workspace->folders().revealRequest(), before);
    EXPECT_EQ(workspace->folders().expandedFolders, expandedBefore);
}

TEST_F(WindowFolderTreeTest, RowsAreSpelledUnderTheRootAsOpenedThroughALink)
{
    // The root is opened as via-link while the items are named by their real path under w. Rows,
    // reveal paths and expanded folders must all use the root's own spelling, so w/a/x.txt becomes
    // via-link/a/x.txt; otherwise they would match no drawn row.
    ASSERT_TRUE(QFile::link(pathFor("w"), pathFor("via-link")));
    workspace->folders().setFolderRoot(url("via-link"));

    workspace->folders().selectSidebarItem(url("w/a/x.txt"), false);

    EXPECT_EQ(workspace->folders().selectedFolderTreeRow(), url("via-link/a/x.txt"));
    ASSERT_TRUE(workspace->folders().reveal(url("w/a/x.txt")));
    EXPECT_EQ(workspace->folders().revealRequest()->path, url("via-link/a/x.txt").path());
    EXPECT_TRUE(expanded("via-link/a"));
}

TEST_F(WindowFolderTreeTest, ExclusionGlobsHideWhatTheyMatch)
{
    QDir().mkpath(pathFor("w/dist"));
    QDir().mkpath(pathFor("w/a/dist"));
    write(QStringLiteral("w/a/trace.log"), "x");
    write(QStringLiteral("w/dist.txt"), "x");
    workspace->folders().workspaceFileExclusions = {QStringLiteral("dist/"), QStringLiteral("**/*.log"), QStringLiteral("[unclosed")};

    QStringList top;
    for (const FileTreeEntry &entry : workspace->folders().folderTreeRows(url("w")))
        top << entry.name();
    QStringList inner;
    for (const FileTreeEntry &entry : workspace->folders().folderTreeRows(url("w/a")))
        inner << entry.name();

    EXPECT_EQ(top, (QStringList{"a", "b", "c.txt", "dist.txt", "image.png", "z.txt"}));
    EXPECT_EQ(inner, (QStringList{"dist", "y", "x.txt"}));
    EXPECT_FALSE(workspace->folders().isVisibleInFolderTree(url("w/dist")));
    // The globs apply to items under the root, so a dist folder elsewhere counts as visible.
    EXPECT_TRUE(workspace->folders().isVisibleInFolderTree(url("elsewhere/dist")));
}

// Listing a folder for the tree clears away the temporary files killed saves of ours left there,
// on the worker that lists it, and nothing that only looks like one.
TEST_F(WindowFolderTreeTest, TheWorkerListingAFolderRemovesOnlyOurStaleLeftovers)
{
    using namespace std::chrono_literals;
    const auto put = [this](const char *name, std::chrono::seconds age) {
        ageTestFile(writeTestFile(pathFor(QStringLiteral("w/a/")) + QLatin1String(name), "half a save"), age);
    };
    put(".x.txt.k2j4h5g6f7d8", 2min);  // a save of x.txt killed midway
    put(".x.txt.3a5b7c9d1e2f", 10s);   // a save of x.txt that may still be running
    put(".x.txt.production", 2min);    // a person's file of the same look
    QStringList kept{".x.txt.3a5b7c9d1e2f", ".x.txt.production", "y", "x.txt"};
    // Giving a file to another owner needs root, so for other users this case is left out and
    // `kept` stays without it.
    if (::geteuid() == 0) {
        // Another user's save, which only root can make here.
        put(".x.txt.9z8y7x6w5v4u", 2min);
        ASSERT_EQ(::chown(QFile::encodeName(pathFor(QStringLiteral("w/a/.x.txt.9z8y7x6w5v4u"))).constData(), 65534, 65534), 0);
        kept << ".x.txt.9z8y7x6w5v4u";
    }
    const auto names = [](const QList<FileTreeEntry> &rows) {
        QStringList listed;
        for (const FileTreeEntry &entry : rows)
            listed << entry.name();
        return listed;
    };
    // Has to come before the worker's run, which removes this file.
    EXPECT_TRUE(names(workspace->folders().folderTreeRows(url("w/a"))).contains(".x.txt.k2j4h5g6f7d8"))
        << "the main thread's listing leaves the disk alone";

    const FileTreeEntry::Lister lister = workspace->folders().folderTreeLister(url("w/a"));
    // `std::launch::async` forces a separate thread; a deferred call would run inside `get()` on
    // the main thread. `get()` also blocks until the lister is done, which keeps the reference to
    // `lister` valid.
    const QList<FileTreeEntry> rows = std::async(std::launch::async, [&lister] {
                                          const std::atomic<bool> never = false;
                                          return lister(never, {});
                                      }).get();

    kept.sort();
    QStringList listed = names(rows);
    listed.sort();
    EXPECT_EQ(listed, kept);
    // Looks at the disk itself, since a lister that merely hid the leftover would pass the check
    // above. `QDir::Hidden` is needed because these names begin with a dot.
    QStringList present = QDir(pathFor("w/a")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    present.sort();
    EXPECT_EQ(present, kept);
}

} // namespace
