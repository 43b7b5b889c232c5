/*
 * Tests how a workspace writes documents to disk, reads them back and compares them with their
 * files, including what it tells the user when that fails. The base fixture supplies the
 * workspace, helpers to open, type, read and write, and scripted alerts and panels: a test queues
 * answers first, acts, and then checks what was shown. Real files are used throughout, and some
 * faults are produced on small mounted file systems or by replacing a system call. A spy on the
 * notification hub counts how often plug-in panels were told to refresh, which happens after a
 * successful save and not after a failed one.
 */
#include "WorkspaceFilesFixture.h"

#include "Platform/AtomicFile.h"
#include "Platform/NotificationHub.h"
#include "support/FileSizeLimit.h"
#include "support/SmallFileSystem.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

class WorkspaceSavingTest : public WorkspaceFilesTest {
protected:
    // A member of the fixture, so it listens before the test body starts and each test counts from
    // zero.
    QSignalSpy refreshes{&NotificationHub::shared(), &NotificationHub::pluginPanelsNeedRefresh};
};

TEST_F(WorkspaceSavingTest, SaveWritesTheFileEvenWhenCleanAndTellsThePanels)
{
    EditorDocument *document = opened(QStringLiteral("a.txt"), "a\r\n");
    // Nothing has been typed yet, and the save still succeeds and refreshes the panels. After
    // typing, the file holds "a\r\nb": the existing line break is written back unchanged.
    ASSERT_TRUE(workspace->save(document));
    EXPECT_EQ(refreshes.size(), 1) << "there is no dirty test";
    type(*document, QStringLiteral("b"));
    ASSERT_TRUE(workspace->save(document));
    EXPECT_EQ(read(*document->url()), "a\r\nb");
    EXPECT_FALSE(document->isDirty());
    EXPECT_EQ(refreshes.size(), 2);
    // A null document is refused quietly, without an alert or a refresh.
    EXPECT_FALSE(workspace->save(nullptr));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(WorkspaceSavingTest, AnUntitledDocumentIsSavedWhereTheUserChooses)
{
    EditorDocument *document = workspace->newDocument();
    // The blanks before the line break are there to show that saving does not trim them.
    type(*document, QStringLiteral("text  \n"));
    // No save location is queued, so the panel counts as cancelled. The document stays untitled
    // and dirty, and the panels are not told to refresh.
    EXPECT_FALSE(workspace->save(document)) << "panel cancelled";
    ASSERT_EQ(panels.savePanels.size(), 1);
    EXPECT_EQ(panels.savePanels.first(), (FilePanelPresenter::SavePanel{QStringLiteral("new 1"), QDir::homePath()}))
        << "without a file or a folder, the panel starts at home";
    EXPECT_TRUE(document->isUntitled());
    EXPECT_TRUE(document->isDirty());

    const QUrl chosen = QUrl::fromLocalFile(pathFor("chosen.py"));
    panels.saveLocations.push_back(chosen);
    ASSERT_TRUE(workspace->save(document));
    EXPECT_EQ(read(chosen), "text  \n");
    EXPECT_EQ(document->url(), chosen);
    // The language follows from the chosen name: the ".py" ending makes the former untitled
    // document Python.
    EXPECT_EQ(document->language().id, QStringLiteral("python"));
    EXPECT_FALSE(document->isDirty());
    // Asking with value(0) yields an empty string when the list is empty, so a missing entry fails
    // the comparison instead of stopping the program.
    EXPECT_EQ(AppSettings::shared().recentFiles().value(0), chosen.toLocalFile());
    EXPECT_TRUE(bookmarks->isReachable(chosen.toLocalFile()));
    EXPECT_EQ(refreshes.size(), 1);

    panels.saveLocations.push_back(QUrl::fromLocalFile(pathFor("copy.py")));
    // Save As shows the panel even for a document that has a file, and afterwards the document
    // belongs to the new file.
    ASSERT_TRUE(workspace->saveAs(document));
    EXPECT_EQ(panels.savePanels.last(), (FilePanelPresenter::SavePanel{QStringLiteral("chosen.py"), root()}))
        << "a document with a file starts in its folder";
    EXPECT_EQ(document->url(), QUrl::fromLocalFile(pathFor("copy.py")));
}

// Open… starts where the active document's file is, else in the window's first folder, else at
// home; Save As… of an untitled buffer starts in the window's first folder.
TEST_F(WorkspaceSavingTest, PanelsStartInTheDocumentsFolderElseTheWindowsElseHome)
{
    workspace->openPanel();
    ASSERT_EQ(panels.openPanels.size(), 1);
    EXPECT_EQ(panels.openPanels.last().directory, QDir::homePath());

    ASSERT_TRUE(QDir().mkpath(pathFor("project/src")));
    workspace->folders().setFolderRoot(QUrl::fromLocalFile(pathFor("project")));
    EditorDocument *untitled = workspace->newDocument();
    workspace->openPanel();
    EXPECT_EQ(panels.openPanels.last().directory, pathFor("project"));
    // The result is ignored because no location is queued and the panel is cancelled; only the
    // folder it started in matters.
    workspace->saveAs(untitled);
    EXPECT_EQ(panels.savePanels.last().directory, pathFor("project"));

    write(QStringLiteral("project/src/a.txt"), "a");
    ASSERT_NE(workspace->open(QUrl::fromLocalFile(pathFor("project/src/a.txt"))), nullptr);
    workspace->openPanel();
    EXPECT_EQ(panels.openPanels.last().directory, pathFor("project/src"));
}

// The faults a disk really gives: each is reported, and the file, the text and the dirty mark
// stay as they were, so the tab cannot be closed as if its text were safe.
TEST_F(WorkspaceSavingTest, AFailedSaveIsReportedAndLosesNothing)
{
    // Two separate file systems, because one is filled up and the other turned read-only. Either
    // may fail to mount where the test runs, and its row is then skipped.
    SmallFileSystem disk(pathFor("disk"), 64 * 1024);
    SmallFileSystem frozen(pathFor("frozen"), 64 * 1024);
    QDir(root()).mkdir(QStringLiteral("locked"));
    enum class Fault { fullDisk, fileSizeLimit, readOnlyFileSystem, readOnlyFolder };
    // The folder is relative to the test's root, "." being the root itself. The reason is the
    // second line expected in the alert, below the line that names the file.
    const struct {
        const char *name;
        Fault fault;
        const char *folder;
        const char *reason;
    } rows[] = {
        {"full disk", Fault::fullDisk, "disk", "The file “kept.txt” couldn’t be saved: There isn’t enough space on the disk."},
        {"file size limit", Fault::fileSizeLimit, ".",
         "The file “kept.txt” couldn’t be saved: The file would be larger than the system allows."},
        {"read-only file system", Fault::readOnlyFileSystem, "frozen",
         "The file “kept.txt” couldn’t be saved: The file system is read-only."},
        {"read-only folder", Fault::readOnlyFolder, "locked",
         "The file “kept.txt” couldn’t be saved because you don’t have permission."},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        if ((row.fault == Fault::fullDisk && !disk.isMounted()) || (row.fault == Fault::readOnlyFileSystem && !frozen.isMounted())) {
            std::cout << "[ SKIPPED  ] " << row.name << ": " << disk.reason().toStdString() << '\n';
            continue;
        }
        // Permission bits do not stop the superuser, so the save would succeed and the row would
        // prove nothing.
        if (row.fault == Fault::readOnlyFolder && ::geteuid() == 0) {
            std::cout << "[ SKIPPED  ] " << row.name << ": the superuser writes into every folder\n";
            continue;
        }
        alerts.shown.clear();
        const QString name = QString::fromLatin1(row.folder) + QStringLiteral("/kept.txt");
        // The file is opened before the fault is set up, because creating it needs a folder that
        // can still be written.
        EditorDocument *document = opened(name, "old text\n");
        ASSERT_NE(document, nullptr);
        type(*document, QStringLiteral("typed, and more than the old text had"));
        // Empty except in the file size row, so the limit applies there alone and can be lifted
        // with reset() before the checks.
        std::optional<FileSizeLimit> limit;
        switch (row.fault) {
        case Fault::fullDisk:
            ASSERT_TRUE(disk.fill());
            break;
        case Fault::fileSizeLimit:
            // Far below even the old text, which is 9 bytes long, so writing the longer new text
            // must hit the limit.
            limit.emplace(4);
            break;
        case Fault::readOnlyFileSystem:
            ASSERT_TRUE(frozen.makeReadOnly());
            break;
        case Fault::readOnlyFolder:
            // The owner may list and enter the folder but not create or rename anything in it.
            ASSERT_TRUE(QFile::setPermissions(pathFor("locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
            break;
        }

        EXPECT_FALSE(workspace->save(document));
        // Closing the tab offers to save; the save fails again and the tab stays.
        alerts.answers = {QStringLiteral("Save")};
        EXPECT_FALSE(workspace->closeTab(*document, 0));
        // The faults are lifted before the checks, so that they do not disturb reading the file
        // back or the rows that follow. The folder takes its permissions from the root again.
        limit.reset();
        disk.free();
        QFile::setPermissions(pathFor("locked"), QFile::permissions(root()));

        // One alert for the failed save, one for the question on closing the tab, and one for the
        // save that answer started.
        ASSERT_EQ(alerts.shown.size(), 3);
        EXPECT_EQ(alerts.shown.at(0).messageText.toStdString(),
                  std::string("Could not save “kept.txt”.\n") + row.reason);
        EXPECT_TRUE(document->isDirty());
        EXPECT_EQ(read(*document->url()), "old text\n");
        EXPECT_TRUE(workspace->documents().contains(document));
        EXPECT_TRUE(QDir(pathFor(QString::fromLatin1(row.folder))).entryList(QDir::Files | QDir::Hidden).contains(QStringLiteral("kept.txt")));
        // Hidden files are listed too, since a save's temporary file has a name that starts with a
        // dot. Exactly one name containing "kept" may remain.
        EXPECT_EQ(QDir(pathFor(QString::fromLatin1(row.folder))).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot).filter(QStringLiteral("kept")).size(), 1)
            << "no temporary file is left";
        EXPECT_EQ(refreshes.size(), 0);
        // The document is still dirty and open, so it is dropped without a question before the
        // next row.
        workspace->forget(*document);
    }
}

// Fails as the system call does, with -1 and the cause in errno. That cause is what the warning
// words as an input/output error.
int folderSyncFailingWithIoError(int)
{
    errno = EIO;
    return -1;
}

// Every write without options of its own finds its folder failing to sync, while it lives.
class FailingFolderSync {
public:
    // Registers the address of a member, which is already initialised when the constructor's body
    // runs and must stay where it is until the destructor takes it back.
    FailingFolderSync() { AtomicFile::replaceStandardIo(&m_io); }
    ~FailingFolderSync() { AtomicFile::replaceStandardIo(nullptr); }
    // Copying is ruled out because the destructor of a copy would put the standard calls back
    // while the first object is still meant to be in force.
    FailingFolderSync(const FailingFolderSync &) = delete;
    FailingFolderSync &operator=(const FailingFolderSync &) = delete;

private:
    // Writing and syncing the contents use the real calls, so the new text does reach the file.
    // Only the call used for the folder fails.
    const AtomicFile::Io m_io{.write = ::write, .fdatasync = ::fdatasync, .fsync = folderSyncFailingWithIoError};
};

// The file holds the new text once it is renamed into place, whatever the folder's sync says
// after: the save is reported as done with a warning, and the next save knows the file as its
// own rather than asking about "another program".
TEST_F(WorkspaceSavingTest, AFolderThatFailsToSyncAfterTheRenameIsASaveWithAWarning)
{
    EditorDocument *document = opened(QStringLiteral("synced.txt"), "old text\n");
    type(*document, QStringLiteral("new "));
    {
        // Lives for this one save; the later save in this test runs with the standard calls again.
        const FailingFolderSync failing;
        EXPECT_TRUE(workspace->save(document));
    }
    EXPECT_EQ(read(*document->url()), "old text\nnew ");
    EXPECT_FALSE(document->isDirty());
    // The warning does not make the save a failure: the document is clean and the panels are
    // refreshed once.
    EXPECT_EQ(refreshes.size(), 1);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().style, Alert::Style::warning);
    EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("“synced.txt” was saved, but the disk may not have it yet."));
    EXPECT_EQ(alerts.shown.first().informativeText,
              QStringLiteral("The file “synced.txt” holds the new text, but the system could not confirm that it reached "
                             "the disk: The disk reported an input/output error. Should the computer stop before it does, "
                             "the file may hold its old text again."));

    alerts.shown.clear();
    type(*document, QStringLiteral("newer "));
    EXPECT_TRUE(workspace->save(document));
    EXPECT_TRUE(alerts.shown.isEmpty()) << "no question about changes by another program: "
                                        << alerts.messages().join(u'|').toStdString();
    EXPECT_EQ(read(*document->url()), "old text\nnew newer ");
}

// A save killed midway (the program ended by a crash or a power cut) leaves its hidden
// temporary file beside the file; saving the file again clears it away.
TEST_F(WorkspaceSavingTest, SavingAFileRemovesWhatAKilledSaveOfItLeftBeside)
{
    using namespace std::chrono_literals;
    EditorDocument *document = opened(QStringLiteral("draft.txt"), "draft\n");
    // The first two names have the shape of a save's temporary file: a dot, the file's name,
    // another dot and twelve letters or digits. The swap file's ending does not fit that shape.
    const QString leftover = pathFor(".draft.txt.k2j4h5g6f7d8");
    const QString running = pathFor(".draft.txt.3a5b7c9d1e2f");
    const QString vimSwap = pathFor(".draft.txt.swp");
    // Leftover and running differ in age, so age alone decides between them. The swap file is made
    // just as old as the leftover, so only its name can spare it.
    ageTestFile(writeTestFile(leftover, "half of an old save"), 5min);
    writeTestFile(running, "a save still being written");
    ageTestFile(writeTestFile(vimSwap, "another editor's"), 5min);

    type(*document, QStringLiteral("more"));
    ASSERT_TRUE(workspace->save(document));
    EXPECT_EQ(read(*document->url()), "draft\nmore");
    EXPECT_FALSE(QFileInfo::exists(leftover));
    EXPECT_TRUE(QFileInfo::exists(running)) << "too young to be left behind";
    EXPECT_TRUE(QFileInfo::exists(vimSwap));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(WorkspaceSavingTest, SaveAsksBeforeReplacingAChangeMadeOnDisk)
{
    // Each row gives the answer, what save() returns, what the file holds afterwards and whether a
    // diff opens. Only "Save Anyway" writes; the other two leave the other program's text on disk
    // and the document dirty.
    const struct {
        const char *answer;
        bool saved;
        const char *onDisk;
        bool showsDifferences;
    } rows[] = {
        {"Cancel", false, "theirs\n", false},
        {"Show Differences", false, "theirs\n", true},
        {"Save Anyway", true, "mine\n", false},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.answer);
        alerts.shown.clear();
        EditorDocument *document = opened(QStringLiteral("shared.txt"), "base\n");
        // Replaces the four characters of "base" and keeps the line break, so the buffer holds
        // "mine\n".
        ASSERT_TRUE(document->textStorage().replaceCharacters({0, 4}, QStringLiteral("mine")));
        document->refreshDirtyState();
        // Written behind the workspace's back, after the document was read, so the file no longer
        // is what the document started from.
        write(QStringLiteral("shared.txt"), "theirs\n");

        alerts.answers = {QString::fromLatin1(row.answer)};
        EXPECT_EQ(workspace->save(document), row.saved);
        ASSERT_EQ(alerts.shown.size(), 1);
        EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("“shared.txt” was changed by another program."));
        EXPECT_EQ(read(*document->url()), row.onDisk);
        EXPECT_EQ(document->isDirty(), !row.saved);
        // After "Show Differences" the active document is the diff, which has a virtual origin.
        // After the other answers it is still the document itself, and the check below is false.
        EditorDocument *diff = workspace->activeDocument();
        EXPECT_EQ(diff != document && diff->origin().isVirtual(), row.showsDifferences);
        if (row.showsDifferences) {
            // The text on disk is the old side and the buffer the new one.
            EXPECT_TRUE(diff->textStorage().string().contains(QStringLiteral("-theirs\n+mine\n")));
        }
        // The list is copied first, because forget() takes documents out of the workspace while
        // the loop runs.
        const QList<EditorDocument *> all = workspace->documents();
        for (EditorDocument *open : all)
            workspace->forget(*open);
    }
}

TEST_F(WorkspaceSavingTest, SaveAsOntoAFileOpenInAnotherTabIsRefused)
{
    EditorDocument *other = opened(QStringLiteral("other.txt"), "other\n");
    EditorDocument *document = workspace->newDocument();
    type(*document, QStringLiteral("new text"));
    // The "./" spells the path in another way, and the save is still recognised as aimed at the
    // file in the other tab.
    panels.saveLocations.push_back(QUrl::fromLocalFile(pathFor("./other.txt")));
    EXPECT_FALSE(workspace->saveAs(document));
    EXPECT_EQ(alerts.errors(), QStringList{QStringLiteral("Could not save “new 1”.\n“other.txt” is open in another tab. "
                                                           "Close that tab first, or choose another name.")});
    EXPECT_EQ(read(*other->url()), "other\n");
    EXPECT_TRUE(document->isUntitled());

    // The file is open, but in the very tab being saved, so there is no conflict.
    panels.saveLocations.push_back(other->url());
    EXPECT_TRUE(workspace->saveAs(other)) << "onto its own file";
}

TEST_F(WorkspaceSavingTest, SaveAllWalksTheDocumentsInOrder)
{
    EditorDocument *first = workspace->newDocument();
    type(*first, QStringLiteral("1"));
    EditorDocument *file = opened(QStringLiteral("f.txt"), "f");
    type(*file, QStringLiteral("+"));
    EditorDocument *clean = opened(QStringLiteral("clean.txt"), "c");
    EditorDocument *second = workspace->newDocument();
    type(*second, QStringLiteral("2"));
    // A virtual document has no file to write. Save All passes over it: there is no third panel
    // and no alert.
    ASSERT_TRUE(workspace->openVirtual({QStringLiteral("org.x"), QStringLiteral("k"), std::nullopt,
                                        VirtualSource::Presentation::text},
                                       QStringLiteral("Plug-in"), QStringLiteral("v")));
    // Changed on disk while its document is clean. Writing that document would bring back "c" or
    // raise a question, and neither happens.
    write(QStringLiteral("clean.txt"), "changed elsewhere");

    // The empty entry cancels the panel for the first untitled document. The walk goes on
    // regardless: the edited file is written, and the second untitled document is saved to the
    // chosen path.
    panels.saveLocations = {std::nullopt, QUrl::fromLocalFile(pathFor("second.txt"))};
    workspace->saveAll();
    ASSERT_EQ(panels.savePanels.size(), 2);
    EXPECT_EQ(panels.savePanels.at(0).suggestedName, QStringLiteral("new 1"));
    EXPECT_EQ(panels.savePanels.at(1).suggestedName, QStringLiteral("new 2"));
    EXPECT_EQ(read(*file->url()), "f+");
    EXPECT_EQ(read(*clean->url()), "changed elsewhere") << "a clean document is not written";
    EXPECT_TRUE(first->isDirty());
    EXPECT_EQ(read(QUrl::fromLocalFile(pathFor("second.txt"))), "2");
    EXPECT_EQ(refreshes.size(), 2) << "one for Save All's own writes, one for the Save As";
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(WorkspaceSavingTest, RevertAsksAndReadsTheFileBack)
{
    EditorDocument *document = opened(QStringLiteral("r.txt"), "disk\n");
    type(*document, QStringLiteral("buffer"));
    // No answer is queued, so the question counts as cancelled and the typed text stays.
    workspace->revert(document);
    EXPECT_EQ(alerts.messages(), QStringList{QStringLiteral("Reload “r.txt” from disk?")});
    EXPECT_EQ(document->textStorage().string(), QStringLiteral("disk\nbuffer")) << "cancelled";

    alerts.answers = {QStringLiteral("Reload")};
    workspace->revert(document);
    EXPECT_EQ(document->textStorage().string(), QStringLiteral("disk\n"));
    EXPECT_FALSE(document->isDirty());

    // The document was just reloaded and is clean, and the question still comes: one alert for
    // each of the three calls so far.
    alerts.answers = {QStringLiteral("Reload")};
    workspace->revert(document);
    EXPECT_EQ(alerts.shown.size(), 3) << "a clean document is asked about too";

    // With the file gone the user is still asked first, and only then does reading fail. The
    // buffer must keep its text, since it is now the only copy.
    QFile::remove(document->url()->toLocalFile());
    type(*document, QStringLiteral("kept"));
    alerts.answers = {QStringLiteral("Reload")};
    workspace->revert(document);
    EXPECT_TRUE(alerts.shown.last().messageText.startsWith(QStringLiteral("Could not reload the file.\n")));
    EXPECT_EQ(document->textStorage().string(), QStringLiteral("disk\nkept"));

    alerts.shown.clear();
    workspace->revert(workspace->newDocument());
    EXPECT_TRUE(alerts.shown.isEmpty()) << "an untitled document has nothing to go back to";
}

TEST_F(WorkspaceSavingTest, ComparingWithTheFileOnDisk)
{
    const struct {
        const char *name;
        QByteArray onDisk;
        QString buffer;
        // The diff shown; none for "No differences."
        std::optional<QString> diff;
    } rows[] = {
        {"same lines, other breaks", "a\r\nb\r\n", QStringLiteral("a\nb\n"), std::nullopt},
        {"a final newline only", "a\nb\n", QStringLiteral("a\nb"), std::nullopt},
        {"one line changed", "1\n2\n3\n4\n5\n6\n7\n8\n9\n", QStringLiteral("1\n2\n3\n4\nfive\n6\n7\n8\n9\n"),
         QStringLiteral("@@ -2,7 +2,7 @@\n 2\n 3\n 4\n-5\n+five\n 6\n 7\n 8\n")},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        alerts.shown.clear();
        EditorDocument *document = opened(QStringLiteral("c.txt"), row.onDisk);
        // The dirty state is not refreshed here, since the comparison is expected to go by the
        // text of the buffer and not by that mark.
        document->textStorage().setString(row.buffer);
        EditorDocument *shown = workspace->compareWithFileOnDisk(document);
        if (!row.diff) {
            EXPECT_EQ(shown, nullptr);
            ASSERT_EQ(alerts.shown.size(), 1);
            EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("No differences."));
            EXPECT_EQ(alerts.shown.first().informativeText, QStringLiteral("“c.txt” matches the file on disk."));
        } else {
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->textStorage().string(), *row.diff) << "the file is the old side";
            EXPECT_EQ(shown->origin().virtualSource(),
                      (VirtualSource{QStringLiteral("halvenor"), document->url()->toLocalFile(), QStringLiteral("buffer vs disk"),
                                     VirtualSource::Presentation::diff}));
            EXPECT_EQ(shown->displayName(), QStringLiteral("c.txt"));
            EXPECT_TRUE(shown->isReadOnly());
            EXPECT_EQ(workspace->activeDocument(), shown);

            document->textStorage().setString(QStringLiteral("1\n2\n3\n4\n5\n6\n7\n8\nnine\n"));
            EXPECT_EQ(workspace->compareWithFileOnDisk(document), shown) << "the open diff is refreshed, not doubled";
            EXPECT_TRUE(shown->textStorage().string().endsWith(QStringLiteral("-9\n+nine\n")));
            EXPECT_TRUE(alerts.shown.isEmpty());
        }
        // This drops the diff as well as the compared document, so the next row opens the file
        // anew with its own contents.
        const QList<EditorDocument *> all = workspace->documents();
        for (EditorDocument *open : all)
            workspace->forget(*open);
    }

    EditorDocument *gone = opened(QStringLiteral("gone.txt"), "x");
    // Removed while its document is open, so there is nothing to read as the old side: the result
    // is null and an alert says why. An untitled document, having no file at all, also gives null.
    QFile::remove(gone->url()->toLocalFile());
    EXPECT_EQ(workspace->compareWithFileOnDisk(gone), nullptr);
    EXPECT_TRUE(alerts.shown.last().messageText.startsWith(QStringLiteral("Could not read “gone.txt” to compare against.\n")));
    EXPECT_EQ(workspace->compareWithFileOnDisk(workspace->newDocument()), nullptr);
}

} // namespace
