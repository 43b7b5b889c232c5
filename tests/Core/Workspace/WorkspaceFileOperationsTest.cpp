/*
 * Runs the sidebar's file operations on real folders and checks both the disk and whatever in the
 * window refers to files by path: open documents, search hits, the search root, recent files and
 * the clipboard item. SetUp creates "w" with "docs" and "other" inside and makes it the folder
 * root, and the helpers take paths relative to the test's own folder. Typed names come from the
 * scripted prompts and confirmations from the scripted alerts. A refusal is recognised by its
 * result, and where a message is due, by alerts.errors().
 */
#include "Core/Find/FileSearchHit.h"
#include "Core/Find/FindInFilesModel.h"
#include "ScriptedPrompts.h"
#include "WorkspaceFilesFixture.h"

#include <QClipboard>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <deque>

namespace {

// A result in `path`; ranges do not matter to the operations that follow files.
FileSearchHit hitAt(const QString &path, qint64 line, const QString &lineText)
{
    FileSearchHit hit;
    hit.path = path;
    hit.line = line;
    hit.lineText = lineText;
    return hit;
}

using Operation = WindowFolders::SidebarClipboardItem::Operation;

class WorkspaceFileOperationsTest : public WorkspaceFilesTest {
protected:
    void SetUp() override
    {
        // Must come first: it creates the workspace that the lines below configure.
        WorkspaceFilesTest::SetUp();
        QDir().mkpath(pathFor("w/docs"));
        QDir().mkpath(pathFor("w/other"));
        workspace->folders().setFolderRoot(url("w"));
        workspace->setTextPromptPresenter(&prompts);
    }

    QUrl url(const QString &relative) const { return QUrl::fromLocalFile(pathFor(relative)); }
    bool exists(const QString &relative) const { return QFileInfo::exists(pathFor(relative)); }
    QStringList names(const QString &relative) const
    {
        return QDir(pathFor(relative)).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }
    // What is in the desktop's Trash, by name.
    QStringList trashed() const
    {
        // Trashed items lie under Trash/files in the user's data folder on a freedesktop system.
        // Comparing the whole list needs a Trash that was empty when the test began.
        const QString files = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Trash/files");
        return QDir(files).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
    }

    // The workspace is given its address. TearDown destroys the workspace before the fixture's
    // members go, so the pointer does not outlive its target.
    ScriptedPrompts prompts;
};

TEST_F(WorkspaceFileOperationsTest, CopiesPastedIntoTheirOwnFolderTakeFreeNames)
{
    write(QStringLiteral("w/docs/notes.md"), "n");
    write(QStringLiteral("w/docs/archive.tar.gz"), "a");
    write(QStringLiteral("w/docs/.env"), "e");
    // A folder with a dot in its name shows that folder names are not split into stem and
    // extension.
    QDir().mkpath(pathFor("w/docs/photos.2024"));
    write(QStringLiteral("w/docs/photos.2024/p.jpg"), "p");

    // " copy" goes before the last extension, so archive.tar.gz becomes "archive.tar copy.gz". A
    // leading dot starts no extension, so .env becomes ".env copy". The second paste of notes.md
    // finds "notes copy.md" taken and moves on to "notes copy 2.md".
    const struct {
        const char *item;
        int pastes;
        QStringList made;
    } rows[] = {
        {"notes.md", 2, {"notes copy.md", "notes copy 2.md"}},
        {"archive.tar.gz", 1, {"archive.tar copy.gz"}},
        {".env", 1, {".env copy"}},
        {"photos.2024", 1, {"photos.2024 copy"}},
    };
    for (const auto &row : rows) {
        // Put on the clipboard once per row: a copied item stays there, so it can be pasted again.
        workspace->putSidebarItemOnClipboard(url(QStringLiteral("w/docs/") + QString::fromUtf8(row.item)), Operation::copy);
        for (int paste = 0; paste < row.pastes; ++paste)
            EXPECT_TRUE(workspace->pasteSidebarItem(url("w/docs"))) << row.item;
        for (const QString &made : row.made)
            EXPECT_TRUE(exists(QStringLiteral("w/docs/") + made)) << made.toStdString();
    }
    EXPECT_TRUE(exists(QStringLiteral("w/docs/photos.2024 copy/p.jpg")));
    // A folder never goes into itself.
    EXPECT_FALSE(workspace->canPasteSidebarItem(url("w/docs/photos.2024")));
    // A taken name is no error for a copy; the free name is found without a message.
    EXPECT_TRUE(alerts.shown.isEmpty());

    // Anything copied elsewhere afterwards replaces the tree's item.
    QGuiApplication::clipboard()->setText(QStringLiteral("some text"));
    // w/other would be a fitting target for the photos.2024 folder left from the last row, so only
    // the new clipboard content can make this false.
    EXPECT_FALSE(workspace->canPasteSidebarItem(url("w/other")));
}

TEST_F(WorkspaceFileOperationsTest, ACutItemMovesOnceAndOnlyElsewhere)
{
    write(QStringLiteral("w/docs/a.txt"), "a");
    write(QStringLiteral("w/other/taken.txt"), "mine");
    write(QStringLiteral("w/docs/taken.txt"), "theirs");

    workspace->putSidebarItemOnClipboard(url("w/docs/a.txt"), Operation::cut);
    // Pasting a cut item into the folder it already lies in succeeds without doing anything and
    // does not use it up: the next paste still moves it.
    EXPECT_TRUE(workspace->pasteSidebarItem(url("w/docs")));
    EXPECT_TRUE(exists("w/docs/a.txt"));
    EXPECT_TRUE(workspace->pasteSidebarItem(url("w/other")));
    EXPECT_TRUE(exists("w/other/a.txt"));
    EXPECT_FALSE(exists("w/docs/a.txt"));
    // The move has used up the item. w/docs would otherwise be a possible target again, as the
    // file now lies in w/other.
    EXPECT_FALSE(workspace->canPasteSidebarItem(url("w/docs")));

    workspace->putSidebarItemOnClipboard(url("w/docs/taken.txt"), Operation::cut);
    // A move takes no free name as a copy does: the taken name refuses it with a message, and the
    // file already there keeps its content.
    EXPECT_FALSE(workspace->pasteSidebarItem(url("w/other")));
    EXPECT_EQ(alerts.errors(), QStringList{"An item named “taken.txt” already exists in that folder."});
    EXPECT_EQ(read(url("w/other/taken.txt")), "mine");
}

TEST_F(WorkspaceFileOperationsTest, OpenDocumentsResultsAndRecentFilesFollowARename)
{
    QDir().mkpath(pathFor("w/docs/deeper"));
    EditorDocument *plain = opened(QStringLiteral("w/docs/a.txt"), "a\n");
    EditorDocument *edited = opened(QStringLiteral("w/docs/deeper/b.txt"), "b\n");
    ASSERT_TRUE(plain && edited);
    type(*edited, QStringLiteral("unsaved"));
    // Kept as a local so that its id can be compared after the rename. The second hit lies outside
    // the renamed folder and has to come through unchanged.
    const FileSearchHit hit = hitAt(pathFor("w/docs/deeper/b.txt"), 1, QStringLiteral("b"));
    const FileSearchHit outside = hitAt(pathFor("w/other/c.txt"), 2, QStringLiteral("c"));
    workspace->findInFiles().setHits({hit, outside});
    workspace->findInFiles().setRootOverride(url("w/docs/deeper"));
    // Noted after both files were opened, so it is expected at the front of the list below.
    AppSettings::shared().noteRecentFile(url("w/docs/a.txt"));

    // The folder renamed lies above the open files and the search root, so the new name has to be
    // put into the middle of each path. Spaces around the name are trimmed: "  papers " gives
    // w/papers.
    ASSERT_TRUE(workspace->renameSidebarItem(url("w/docs"), QStringLiteral("  papers ")));

    EXPECT_EQ(plain->url(), url("w/papers/a.txt"));
    EXPECT_EQ(edited->url(), url("w/papers/deeper/b.txt"));
    // The document gets a new URL but is neither saved nor reloaded, so its unsaved text stays in
    // the buffer.
    EXPECT_TRUE(edited->isDirty());
    EXPECT_TRUE(edited->textStorage().string().endsWith(QStringLiteral("unsaved")));
    ASSERT_EQ(workspace->findInFiles().hits().size(), 2);
    EXPECT_EQ(workspace->findInFiles().hits()[0].path, pathFor("w/papers/deeper/b.txt"));
    // The hit keeps its identity; only its path is rewritten, here from w/docs/deeper/b.txt to
    // w/papers/deeper/b.txt.
    EXPECT_EQ(workspace->findInFiles().hits()[0].id, hit.id);
    EXPECT_EQ(workspace->findInFiles().hits()[0].line, 1);
    EXPECT_EQ(workspace->findInFiles().hits()[1], outside);
    EXPECT_EQ(workspace->findInFiles().rootOverride(), url("w/papers/deeper"));
    // value(0) yields an empty string for an empty list, so a lost entry fails the comparison
    // instead of reading out of range.
    EXPECT_EQ(AppSettings::shared().recentFiles().value(0), pathFor("w/papers/a.txt"));
}

TEST_F(WorkspaceFileOperationsTest, RenamesRefuseBadNamesAndTakenOnes)
{
    write(QStringLiteral("w/docs/a.txt"), "a");
    write(QStringLiteral("w/docs/b.txt"), "b");
    // The item's own name counts as success with nothing to do. An empty name, ".." and a name
    // with a slash are refused without a word; only a name that is taken brings a message.
    const struct {
        const char *name;
        bool result;
        const char *message;
    } rows[] = {
        {"a.txt", true, nullptr},
        {"", false, nullptr},
        {"..", false, nullptr},
        {"x/y", false, nullptr},
        {"b.txt", false, "An item named “b.txt” already exists in that folder."},
    };
    for (const auto &row : rows) {
        // Cleared for each row, so an error from one name is not counted against the next.
        alerts.shown.clear();
        EXPECT_EQ(workspace->renameSidebarItem(url("w/docs/a.txt"), QString::fromUtf8(row.name)), row.result) << row.name;
        EXPECT_EQ(alerts.errors(), row.message ? QStringList{QString::fromUtf8(row.message)} : QStringList()) << row.name;
        EXPECT_EQ(read(url("w/docs/a.txt")), "a");
        EXPECT_EQ(read(url("w/docs/b.txt")), "b");
    }
    // The folder root itself cannot be renamed from the tree.
    EXPECT_FALSE(workspace->renameSidebarItem(url("w"), QStringLiteral("v")));
}

// A link goes to the Trash alone: the folder it names, and the tabs and results of its files,
// stay; only what was opened through the link closes.
TEST_F(WorkspaceFileOperationsTest, TrashingALinkLeavesWhatItNames)
{
    EditorDocument *inside = opened(QStringLiteral("w/other/one.txt"), "1");
    ASSERT_TRUE(QFile::link(pathFor("w/other"), pathFor("w/shortcut")));
    // The window keeps one tab per file, so opening it through the link shows the same tab.
    EXPECT_EQ(workspace->open(url("w/shortcut/one.txt")), inside);

    // Only builds the question and shows nothing, so its text can be read before the prompt below
    // puts it to the user.
    const std::optional<Alert> question = workspace->trashQuestion(url("w/shortcut"));
    ASSERT_TRUE(question.has_value());
    EXPECT_TRUE(question->informativeText.startsWith(QStringLiteral("The link will be moved to the Trash; what it points to stays.")));
    // The hit names the file by its real path, not through the link, so it has to survive the
    // removal of the link.
    workspace->findInFiles().setHits({hitAt(pathFor("w/other/one.txt"), 1, QStringLiteral("1"))});
    alerts.answers = {QStringLiteral("Move to Trash")};
    workspace->promptToDeleteSidebarItem(url("w/shortcut"));

    // isSymLink looks at the link itself, whereas an existence check would follow it to its
    // target.
    EXPECT_FALSE(QFileInfo(pathFor("w/shortcut")).isSymLink());
    EXPECT_TRUE(exists("w/other/one.txt"));
    EXPECT_EQ(workspace->findInFiles().hits().size(), 1);
    EXPECT_TRUE(workspace->documents().contains(inside));
}

TEST_F(WorkspaceFileOperationsTest, TheTrashQuestionNamesTheTabsThatWillClose)
{
    // Written but not opened, so the question about w/docs has no tabs to mention.
    write(QStringLiteral("w/docs/quiet.txt"), "q");
    EditorDocument *one = opened(QStringLiteral("w/other/one.txt"), "1");
    EditorDocument *two = opened(QStringLiteral("w/other/two.txt"), "2");
    opened(QStringLiteral("w/other/three.txt"), "3");
    EditorDocument *lone = opened(QStringLiteral("w/lone.txt"), "l");
    type(*one, QStringLiteral("x"));
    type(*two, QStringLiteral("x"));
    type(*lone, QStringLiteral("x"));

    // The wording depends on the tabs inside the item: one edited tab gives the singular
    // sentences, w/other has three open of which two are edited, and w/docs has none, so both
    // sentences about tabs are left out.
    const struct {
        const char *item;
        const char *message;
        const char *detail;
    } rows[] = {
        {"w/lone.txt", "Move “lone.txt” to Trash?",
         "The file will be moved to the Trash. Its open tab will also close. Unsaved changes in that tab will be lost."},
        {"w/other", "Move “other” to Trash?",
         "The folder and everything inside it will be moved to the Trash. Its 3 open tabs will also close. "
         "Unsaved changes in 2 of those tabs will be lost."},
        {"w/docs", "Move “docs” to Trash?", "The folder and everything inside it will be moved to the Trash."},
    };
    for (const auto &row : rows) {
        const std::optional<Alert> question = workspace->trashQuestion(url(QString::fromUtf8(row.item)));
        ASSERT_TRUE(question.has_value()) << row.item;
        EXPECT_EQ(question->messageText, QString::fromUtf8(row.message));
        EXPECT_EQ(question->informativeText, QString::fromUtf8(row.detail));
        EXPECT_EQ(question->buttons, (QStringList{"Move to Trash", "Cancel"}));
    }
    // Neither the folder root nor an item that does not exist gets a question.
    EXPECT_FALSE(workspace->trashQuestion(url("w")).has_value());
    EXPECT_FALSE(workspace->trashQuestion(url("w/missing.txt")).has_value());

    // Cancelling changes nothing; confirming trashes the folder and closes its tabs unasked.
    alerts.answers = {QStringLiteral("Cancel")};
    workspace->promptToDeleteSidebarItem(url("w/other"));
    EXPECT_TRUE(exists("w/other"));
    EXPECT_EQ(workspace->documents().size(), 4);

    // A search hit and a clipboard item inside the folder are set up first, to show that both are
    // dropped along with it.
    workspace->findInFiles().setHits({hitAt(pathFor("w/other/one.txt"), 1, QStringLiteral("1"))});
    workspace->putSidebarItemOnClipboard(url("w/other/two.txt"), Operation::copy);
    alerts.answers = {QStringLiteral("Move to Trash")};
    workspace->promptToDeleteSidebarItem(url("w/other"));

    EXPECT_FALSE(exists("w/other"));
    EXPECT_EQ(trashed(), QStringList{"other"});
    EXPECT_EQ(workspace->documents(), QList<EditorDocument *>{lone});
    EXPECT_TRUE(workspace->findInFiles().hits().isEmpty());
    EXPECT_FALSE(workspace->folders().sidebarClipboardItem.has_value());
    // Two alerts, one for each prompt: trashQuestion showed none of its own, and the edited tabs
    // closed without asking to save.
    EXPECT_EQ(alerts.shown.size(), 2);
}

TEST_F(WorkspaceFileOperationsTest, NewItemsAreTrimmedRefusedWhenTakenAndNewFilesOpen)
{
    prompts.answers = {QStringLiteral("  notes.txt \n")};
    // The name from the prompt is trimmed to "notes.txt" before the file is made, and the returned
    // URL is that of the new file.
    EXPECT_EQ(workspace->promptToCreateFile(url("w/docs")), url("w/docs/notes.txt"));
    ASSERT_EQ(prompts.shown.size(), 1);
    EXPECT_EQ(prompts.shown[0].messageText, QStringLiteral("New File in “docs”"));
    EXPECT_EQ(prompts.shown[0].placeholder, QStringLiteral("untitled.txt"));
    ASSERT_EQ(workspace->documents().size(), 1);
    EXPECT_EQ(workspace->documents()[0]->url(), url("w/docs/notes.txt"));

    EXPECT_EQ(workspace->createFile(QStringLiteral("notes.txt"), url("w/docs")), std::nullopt);
    EXPECT_EQ(alerts.errors(), QStringList{"An item named “notes.txt” already exists in that folder."});
    // A name that is blank after trimming is refused without a message, so the count stays at the
    // one alert for the taken name.
    EXPECT_EQ(workspace->createFile(QStringLiteral("  "), url("w/docs")), std::nullopt);
    EXPECT_EQ(alerts.shown.size(), 1);

    EXPECT_EQ(workspace->createFolder(QStringLiteral("inner"), url("w/docs")), url("w/docs/inner"));
    EXPECT_TRUE(QFileInfo(pathFor("w/docs/inner")).isDir());
    // A slash is not taken as a path to create: the name has to be a single component.
    EXPECT_EQ(workspace->createFolder(QStringLiteral("a/b"), url("w/docs")), std::nullopt);
}

TEST_F(WorkspaceFileOperationsTest, DropsMoveTreeItemsAndCopyOutsideOnes)
{
    QDir().mkpath(pathFor("desktop"));
    // Three files share the name report.txt but differ in content, so reading one back tells which
    // of them is there.
    write(QStringLiteral("desktop/report.txt"), "outside");
    write(QStringLiteral("w/docs/report.txt"), "inside");
    write(QStringLiteral("w/other/report.txt"), "other");
    write(QStringLiteral("w/docs/move-me.txt"), "m");

    // From outside: copied, under a free name.
    EXPECT_TRUE(workspace->dropSidebarItems({url("desktop/report.txt")}, url("w/docs")));
    // w/docs already has a report.txt, so the copy from outside takes a free name as a paste
    // would, and the original stays where it was.
    EXPECT_EQ(read(url("w/docs/report copy.txt")), "outside");
    EXPECT_TRUE(exists("desktop/report.txt"));

    // From the tree: moved; onto a taken name refused with a message, the rest goes on.
    EXPECT_TRUE(workspace->dropSidebarItems({url("w/other/report.txt"), url("w/docs/move-me.txt")}, url("w/other")));
    // w/other/report.txt was dropped onto its own folder. It is passed over without a message, and
    // the drop still succeeds because move-me.txt moved.
    EXPECT_EQ(alerts.errors(), QStringList{});
    // move-me.txt has left w/docs by now, so report.txt is the only item that could move. Its name
    // is taken in w/other, so nothing moves and the drop reports failure.
    EXPECT_TRUE(workspace->dropSidebarItems({url("w/docs/report.txt"), url("w/docs/move-me.txt")}, url("w/other")) == false);
    EXPECT_EQ(alerts.errors(), QStringList{"An item named “report.txt” already exists in that folder."});
    EXPECT_EQ(read(url("w/other/report.txt")), "other");
    EXPECT_TRUE(exists("w/other/move-me.txt"));

    // What never drops: a root, a web address, a folder into itself, an item onto its own folder.
    const QList<QUrl> refused{url("w"), QUrl(QStringLiteral("https://example.com/x.txt")), url("w/docs"),
                              url("w/other/move-me.txt")};
    // Each item is dropped alone, so the result depends on it and no other item can turn it into
    // success. w/docs is aimed at itself, the rest at w/other, which has been the folder of
    // move-me.txt since the drop above.
    for (const QUrl &item : refused)
        EXPECT_FALSE(workspace->dropSidebarItems({item}, item == url("w/docs") ? url("w/docs") : url("w/other")))
            << item.toString().toStdString();
}

} // namespace
