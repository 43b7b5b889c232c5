/*
 * Covers the ways an item gets into a window: open() for one URL, the open panel, new untitled
 * documents, and openExternal() for a list handed over from outside. open() returns the document
 * it shows, or null for a folder, a vault, a cancelled question or a failure. Large files get
 * their tab first and their text later, and lists from outside are worked off over several turns
 * of the event loop, so those tests wait before they check. Answers and panel choices are queued
 * ahead of the call that uses them, and results are read from the documents, tabs, recent files
 * and recorded alerts.
 */
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Core/Workspace/ExternalOpeningQueue.h"
#include "WorkspaceFilesFixture.h"
#include "support/EventWaits.h"

#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace {

class WorkspaceOpeningTest : public WorkspaceFilesTest {
protected:
    // A sparse file of `size` bytes, a NUL first so that nothing but the size can matter once
    // the name says text.
    QUrl sized(const QString &name, qint64 size)
    {
        const QUrl url = write(name, "text\n");
        QFile file(url.toLocalFile());
        // Keeps the five bytes of text in front; the added length reads as zeros and does not have
        // to be written out.
        EXPECT_TRUE(file.resize(size));
        return url;
    }

    // The ids of the active pane's tabs, in tab order; the tests compare the order as well as the
    // content.
    QList<QUuid> activeTabs() const { return workspace->groups().at(workspace->activeGroupIndex()).documentIDs; }
};

TEST_F(WorkspaceOpeningTest, WhatEachKindOfItemOpensAs)
{
    QDir(root()).mkdir(QStringLiteral("folder"));
    // Opening a pipe that has no writer for reading would block, so open() has to recognise it
    // first, or this test would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(pathFor("pipe")).constData(), 0600), 0);
    write(QStringLiteral("target.txt"), "linked\n");
    ASSERT_TRUE(QFile::link(pathFor("target.txt"), pathFor("link.txt")));
    // The target does not have to exist for the link to be made; this one points at nothing and
    // must be reported as missing.
    ASSERT_TRUE(QFile::link(pathFor("nowhere.txt"), pathFor("dangling.txt")));

    // One row per item to open. Byte strings that hold NULs carry their length, as they would
    // otherwise end at the first one: \x7f, three letters and two NULs make 6. Their literal is
    // split after \x7f because E is a hex digit and would be read as part of the escape.
    const struct {
        const char *name;
        QString url;
        // What was asked or reported, in order; empty for nothing.
        QStringList messages;
        // The answer to the one question, if any.
        const char *answer;
        // The text of the document that opened; none when nothing did.
        std::optional<QString> opened;
        // The start of what was reported, when something was.
        const char *report;
    } rows[] = {
        {"text", write("notes.txt", "one\ntwo\n").toLocalFile(), {}, nullptr, QStringLiteral("one\ntwo\n"), nullptr},
        {"binary, opened anyway", write("blob.bin", QByteArray("\x7f" "ELF\0\0", 6)).toLocalFile(),
         {QStringLiteral("“blob.bin” does not look like text")}, "Open Anyway", QStringLiteral("\x7f" "ELF") + QChar(0) + QChar(0), nullptr},
        {"binary, cancelled", write("other.bin", QByteArray("a\0b", 3)).toLocalFile(),
         {QStringLiteral("“other.bin” does not look like text")}, "Cancel", std::nullopt, nullptr},
        {"exactly at the threshold", sized("at.txt", Workspace::largeFileThreshold).toLocalFile(), {}, nullptr, std::nullopt, nullptr},
        {"one byte more, cancelled", sized("over.txt", Workspace::largeFileThreshold + 1).toLocalFile(),
         {QStringLiteral("This file is large")}, "Cancel", std::nullopt, nullptr},
        {"folder", pathFor("folder"), {}, nullptr, std::nullopt, nullptr},
        {"pipe", pathFor("pipe"), {}, nullptr, std::nullopt, "Could not open “pipe”.\n"},
        {"device", QStringLiteral("/dev/zero"), {}, nullptr, std::nullopt, "Could not open “zero”.\n"},
        {"missing", pathFor("absent.txt"), {}, nullptr, std::nullopt,
         "The file “absent.txt” could not be found."},
        {"dangling link", pathFor("dangling.txt"), {}, nullptr, std::nullopt,
         "The file “dangling.txt” could not be found."},
        {"link", pathFor("link.txt"), {}, nullptr, QStringLiteral("linked\n"), nullptr},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.name);
        alerts.shown.clear();
        if (row.answer)
            alerts.answers.push_back(QString::fromUtf8(row.answer));
        const qsizetype before = workspace->documents().size();
        EditorDocument *document = workspace->open(QUrl::fromLocalFile(row.url));
        // `messages` is not compared for a row with a report, so it stays empty there. For the
        // other rows the whole list must match, and an empty one means that nothing was shown.
        if (row.report) {
            // A report says what went wrong as its message, with nothing below it.
            ASSERT_EQ(alerts.shown.size(), 1);
            // Just the start is compared, since the reason after the line break depends on the
            // kind of failure.
            EXPECT_TRUE(alerts.shown.first().messageText.startsWith(QString::fromUtf8(row.report)))
                << alerts.shown.first().messageText.toStdString();
            EXPECT_TRUE(alerts.shown.first().informativeText.isEmpty());
        } else {
            EXPECT_EQ(alerts.messages(), row.messages);
        }
        // A row without a text stands for nothing opened, with one exception picked out by its
        // name: the file exactly at the threshold does open, but its text is not compared.
        // Renaming that row means changing the condition below as well.
        if (row.opened) {
            ASSERT_NE(document, nullptr);
            EXPECT_EQ(document->textStorage().string(), *row.opened);
            EXPECT_EQ(workspace->activeDocument(), document);
            // The path is remembered as it was asked for: the link row expects link.txt here, not
            // target.txt.
            EXPECT_TRUE(AppSettings::shared().recentFiles().contains(row.url));
        } else if (QString::fromUtf8(row.name) != QStringLiteral("exactly at the threshold")) {
            EXPECT_EQ(document, nullptr);
            EXPECT_EQ(workspace->documents().size(), before) << "nothing is added";
            EXPECT_FALSE(AppSettings::shared().recentFiles().contains(row.url));
        } else {
            ASSERT_NE(document, nullptr) << "exactly 24 MiB opens without a question";
        }
    }
    // Of all the rows, just the folder may change the workspace folders; it returned no document
    // but became the window's one root.
    EXPECT_EQ(workspace->folders().workspaceFolders().size(), 1);
    EXPECT_EQ(workspace->folders().workspaceFolders().first().url, QUrl::fromLocalFile(pathFor("folder")));
    EXPECT_FALSE(workspace->folders().hasTransientFolderRoot) << "a folder opened by the user is remembered";
}

TEST_F(WorkspaceOpeningTest, TheLargeFileQuestionNamesTheSize)
{
    alerts.answers = {QStringLiteral("Open Anyway")};
    // 30,000,000 bytes lie above the threshold of 24 MiB, which is 25,165,824. The question counts
    // in millions, so it says 30.0 MB.
    EditorDocument *document = workspace->open(sized("big.log", 30'000'000));
    ASSERT_NE(document, nullptr);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().informativeText, QStringLiteral("“big.log” is 30.0 MB. Opening it may take a while."));
    EXPECT_EQ(alerts.shown.first().buttons, QStringList({QStringLiteral("Open Anyway"), QStringLiteral("Cancel")}));
}

TEST_F(WorkspaceOpeningTest, ALargeFileShowsItsTabAtOnceAndItsTextOnceRead)
{
    EditorDocument *untitled = workspace->newDocument();
    // The line is 5 bytes long. The division rounds down and one more line is added, so the file
    // is longer than the threshold whatever its remainder: a threshold of 12 would give 12 / 5 + 1
    // = 3 lines, or 15 bytes.
    const QByteArray bytes = QByteArray("line\n").repeated(Workspace::backgroundReadThreshold / 5 + 1);
    const QUrl url = write(QStringLiteral("big.log"), bytes);
    alerts.answers = {QStringLiteral("Open Anyway")};

    EditorDocument *document = workspace->open(url);
    ASSERT_NE(document, nullptr);
    EXPECT_TRUE(document->isLoading());
    EXPECT_EQ(workspace->activeDocument(), document) << "the tab shows while the text is on its way";
    // The untitled tab stays beside the new one for as long as the read could still fail; it goes
    // further down, when the text is in.
    EXPECT_EQ(activeTabs(), QList<QUuid>({untitled->id(), document->id()}));
    EXPECT_EQ(workspace->open(url), document) << "opening it again shows the tab, not a second read";

    ASSERT_TRUE(QTest::qWaitFor([document] { return !document->isLoading(); }, 60'000));
    // The text is plain ASCII with \n line ends, so one byte makes one character and the two
    // lengths agree.
    EXPECT_EQ(document->textStorage().length(), bytes.size());
    EXPECT_EQ(activeTabs(), QList<QUuid>({document->id()})) << "the empty untitled tab gives way once the file is in";
    EXPECT_TRUE(AppSettings::shared().recentFiles().contains(url.toLocalFile()));
    EXPECT_EQ(alerts.shown.size(), 1) << "only the question whether to open it at all";
}

TEST_F(WorkspaceOpeningTest, ALargeFileClosedWhileItLoadsLeavesNothingBehind)
{
    // One byte above the threshold is enough to send the read to the background.
    const QUrl url = write(QStringLiteral("big.log"), QByteArray(Workspace::backgroundReadThreshold + 1, 'x'));
    alerts.answers = {QStringLiteral("Open Anyway")};
    EditorDocument *document = workspace->open(url);
    ASSERT_NE(document, nullptr);
    const QPointer<EditorDocument> watched(document);
    ASSERT_TRUE(workspace->closeTab(*document, 0));
    // The document may outlive closeTab() and be deleted from the event loop. The QPointer turns
    // null when that happens, so the test can wait for it without touching the object.
    ASSERT_TRUE(QTest::qWaitFor([&watched] { return watched.isNull(); }, 60'000));
    // A read of the same file started later: once it is in, the first would have come in
    // before it, had it gone on.
    const std::unique_ptr<EditorDocument> later = EditorDocument::openInBackground(url, QUuid::createUuid());
    ASSERT_TRUE(QTest::qWaitFor([&later] { return !later->isLoading(); }, 60'000));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    // `later` belongs to the test and has not joined the window, so an empty list speaks for the
    // closed document alone.
    EXPECT_TRUE(workspace->documents().isEmpty());
    EXPECT_FALSE(AppSettings::shared().recentFiles().contains(url.toLocalFile()));
    EXPECT_EQ(alerts.shown.size(), 1) << "only the question whether to open it at all";
}

TEST_F(WorkspaceOpeningTest, ALargeFileThatFailsToLoadLeavesWithItsReason)
{
    const QUrl url = write(QStringLiteral("big.log"), QByteArray(Workspace::backgroundReadThreshold + 1, 'x'));
    alerts.answers = {QStringLiteral("Open Anyway")};
    EditorDocument *document = workspace->open(url);
    ASSERT_NE(document, nullptr);
    // As the read reports a file that vanished meanwhile.
    emit document->loadFailed(TextFileError{TextFileError::Code::noSuchFile,
                                            QStringLiteral("The file “big.log” couldn’t be opened because there is no such file.")});
    // No event is processed between the signal and this check: the window has to drop the document
    // while the signal is being handled.
    EXPECT_TRUE(workspace->documents().isEmpty());
    // The question whether to open the file was shown before, so the failure is looked up among
    // the errors. It puts the headline and the reason into one message, parted by a line break.
    EXPECT_EQ(alerts.errors().last(),
              QStringLiteral("Could not open “big.log”.\nThe file “big.log” couldn’t be opened because there is no such file."));
    EXPECT_FALSE(AppSettings::shared().recentFiles().contains(url.toLocalFile()));
}

TEST_F(WorkspaceOpeningTest, AnUnreadableFileIsReportedWithItsReason)
{
    // File permissions do not stop the superuser, so the read would succeed and there would be
    // nothing to report.
    if (::geteuid() == 0)
        GTEST_SKIP() << "the superuser reads every file";
    const QUrl url = write(QStringLiteral("secret.txt"), "x");
    // Leaves the owner the right to write but not to read.
    ASSERT_TRUE(QFile::setPermissions(url.toLocalFile(), QFileDevice::WriteOwner));
    EXPECT_EQ(workspace->open(url), nullptr);
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_TRUE(alerts.shown.first().messageText.startsWith(QStringLiteral("Could not open “secret.txt”.\n")));
    EXPECT_TRUE(workspace->documents().isEmpty());
}

TEST_F(WorkspaceOpeningTest, AFileOpenTwiceIsShownNotReadAgain)
{
    EditorDocument *first = opened(QStringLiteral("a.txt"), "a\n");
    ASSERT_TRUE(QFile::link(pathFor("a.txt"), pathFor("alias.txt")));
    type(*first, QStringLiteral("typed"));
    // Changes the file on disk while the tab holds unsaved typing. If open() read it again, the
    // typing would be lost and the text check below would fail.
    write(QStringLiteral("a.txt"), "changed behind our back\n");

    // The link and the path with "./" in it both lead to the same file, so an open document is
    // found by where a path ends up and not by how it is spelt.
    EXPECT_EQ(workspace->open(QUrl::fromLocalFile(pathFor("alias.txt"))), first);
    EXPECT_EQ(workspace->open(QUrl::fromLocalFile(pathFor("./a.txt"))), first);
    EXPECT_EQ(workspace->documents().size(), 1);
    EXPECT_EQ(first->textStorage().string(), QStringLiteral("a\ntyped"));
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(WorkspaceOpeningTest, NewDocumentsAreNumberedAndNeverReuseANumber)
{
    workspace->setShowingWelcome(true);
    EditorDocument *first = workspace->newDocument();
    EXPECT_FALSE(workspace->isShowingWelcome());
    EditorDocument *second = workspace->newDocument();
    EXPECT_EQ(first->displayName(), QStringLiteral("new 1"));
    EXPECT_EQ(second->displayName(), QStringLiteral("new 2"));
    EXPECT_FALSE(first->isDirty());
    EXPECT_EQ(workspace->activeDocument(), second);
    EXPECT_EQ(activeTabs(), QList<QUuid>({first->id(), second->id()}));
    type(*second, QStringLiteral("x"));
    ASSERT_TRUE(workspace->closeTab(*first, 0));
    // Closing "new 1" does not free its number: the count goes on from 2 to 3.
    EXPECT_EQ(workspace->newDocument()->displayName(), QStringLiteral("new 3"));
}

TEST_F(WorkspaceOpeningTest, OpeningAFileDropsOnlyEmptyCleanUntitledTabsOfItsPane)
{
    EditorDocument *empty = workspace->newDocument();
    EditorDocument *holding = workspace->newDocument();
    type(*holding, QStringLiteral("x"));
    EditorDocument *modifiedThenEmptied = workspace->newDocument();
    type(*modifiedThenEmptied, QStringLiteral("y"));
    // Takes out the one character just typed, so the buffer is empty again.
    ASSERT_TRUE(modifiedThenEmptied->textStorage().replaceCharacters({0, 1}, QString()));
    // An untitled buffer that was typed in and emptied again is clean, and goes.
    modifiedThenEmptied->refreshDirtyState();

    // A second pane gets an empty, clean untitled tab too, to show that opening a file tidies up
    // the active pane and leaves others alone.
    QList<EditorGroup> groups = workspace->groups();
    EditorGroup other;
    EditorDocument *elsewhere = new EditorDocument(QUuid::createUuid(), 9, std::nullopt, DocumentOrigin::editable());
    // The document joins the window before a pane refers to its id.
    workspace->setDocuments(workspace->documents() + QList<EditorDocument *>{elsewhere});
    other.documentIDs << elsewhere->id();
    groups << other;
    workspace->setGroups(groups);

    EditorDocument *file = opened(QStringLiteral("f.txt"), "f");
    ASSERT_NE(file, nullptr);
    // Of the three untitled tabs in the active pane, just the one with text in it stays. The one
    // in the other pane stays as well, although it is empty.
    EXPECT_EQ(workspace->documents(), QList<EditorDocument *>({holding, elsewhere, file}));
    EXPECT_EQ(activeTabs(), QList<QUuid>({holding->id(), file->id()}));
    EXPECT_FALSE(workspace->document(empty->id()));
}

TEST_F(WorkspaceOpeningTest, AVaultFileGoesToTheVaultAndTheWindowStaysAsItWas)
{
    QList<QUrl> handed;
    // The opener is static, so it holds for all windows and would outlast this test. It also
    // refers to the local list, which is why it is taken out again before the checks.
    Workspace::setVaultOpener([&handed](const QUrl &vault) { handed << vault; });
    workspace->setShowingWelcome(true);
    // No such file is written: the name alone has to send it to the vault.
    const QUrl vault = QUrl::fromLocalFile(pathFor("Notes.HalvenorVault"));
    EXPECT_EQ(workspace->open(vault), nullptr);
    Workspace::setVaultOpener({});
    EXPECT_EQ(handed, QList<QUrl>{vault}) << "even when it does not exist";
    EXPECT_TRUE(workspace->isShowingWelcome());
    EXPECT_TRUE(alerts.shown.isEmpty());
}

TEST_F(WorkspaceOpeningTest, OutsideURLsApplyFoldersAndWorkspacesBeforeFiles)
{
    QDir(root()).mkpath(QStringLiteral("site/web"));
    QDir(root()).mkpath(QStringLiteral("api"));
    QDir(root()).mkpath(QStringLiteral("shelf.code-workspace"));
    // Paths are taken from the folder the workspace file is in: "web" is site/web and "../api" is
    // the api folder beside site. "gone" does not exist and is left out, so three entries give two
    // folders.
    const QUrl project = write(QStringLiteral("site/project.code-workspace"),
                               R"({"folders": [{"path": "web"}, {"path": "../api", "name": "API"}, {"path": "gone"}]})");
    const QUrl file = write(QStringLiteral("readme.md"), "# hi\n");
    const QUrl empty = write(QStringLiteral("empty.code-workspace"), R"({"folders": []})");

    QList<QList<WorkspaceFolder>> seen;
    // Keeps the folders as they stood after each change, since a later item replaces the ones
    // before it and the end state alone would not show the steps.
    QObject::connect(&workspace->folders(), &WindowFolders::workspaceFoldersChanged,
                     [&] { seen << workspace->folders().workspaceFolders(); });
    workspace->openExternal({file, QUrl::fromLocalFile(pathFor("site/web")), project, empty,
                             QUrl::fromLocalFile(pathFor("shelf.code-workspace"))});
    EXPECT_TRUE(workspace->documents().isEmpty()) << "the file waits for the workspace files read on a worker";
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace->isOpeningExternal(); }, EventWaits::deadlineMs));

    ASSERT_EQ(workspace->documents().size(), 1);
    EXPECT_EQ(workspace->documents().first()->url(), file) << "the file opens last";
    // Three changes for four items: site/web, then the two folders of the project file, then
    // shelf.code-workspace. The empty workspace file changes nothing and leaves an error.
    ASSERT_EQ(seen.size(), 3);
    EXPECT_EQ(seen.at(1).size(), 2) << "the workspace file replaced the folder";
    EXPECT_EQ(seen.at(1).at(1).name, QStringLiteral("API"));
    EXPECT_EQ(workspace->folders().workspaceFolders(), QList<WorkspaceFolder>({{QUrl::fromLocalFile(pathFor("shelf.code-workspace")), std::nullopt}}))
        << "a folder named like a workspace file is a folder";
    // Folders that come from outside are marked as transient, unlike the folder opened through
    // open() in the first test.
    EXPECT_TRUE(workspace->folders().hasTransientFolderRoot);
    EXPECT_EQ(alerts.errors(),
              QStringList{QStringLiteral("The workspace “empty.code-workspace” does not contain a reachable local folder.")});
}

TEST_F(WorkspaceOpeningTest, TheOpenPanelOpensEveryChosenFileInOrder)
{
    const QUrl first = write(QStringLiteral("1.txt"), "1");
    const QUrl second = write(QStringLiteral("2.txt"), "2");
    // One entry is what one run of the panel returns. The missing file stands in the middle to
    // show that the files after it still open.
    panels.filesToOpen.push_back({first, QUrl::fromLocalFile(pathFor("missing.txt")), second});
    workspace->openPanel();
    ASSERT_EQ(panels.openPanels.size(), 1);
    EXPECT_EQ(panels.openPanels.first().message, QStringLiteral("Open one or more files"));
    ASSERT_EQ(workspace->documents().size(), 2) << "a failure in the batch leaves the others";
    EXPECT_EQ(workspace->documents().at(0)->url(), first);
    EXPECT_EQ(workspace->documents().at(1)->url(), second);

    // Nothing is queued for this second run, which counts as the user cancelling the panel.
    workspace->openPanel();
    EXPECT_EQ(workspace->documents().size(), 2) << "cancelled";
}

TEST_F(WorkspaceOpeningTest, AFileOpenInAnotherWindowIsOpenedOnlyWhenTheUserSaysSo)
{
    // Both windows have to come from one registry, as the second one must learn what the first has
    // open.
    WorkspaceRegistry registry(UserDefaults::standard(), [this](const WindowScope &) {
        return std::shared_ptr<Workspace>(make());
    });
    const std::shared_ptr<Workspace> first = registry.makeWorkspace();
    const std::shared_ptr<Workspace> second = registry.makeWorkspace();
    const QUrl url = write(QStringLiteral("shared.txt"), "x");
    ASSERT_NE(first->open(url), nullptr);
    EXPECT_TRUE(alerts.shown.isEmpty());

    // No answer is queued, so the question counts as cancelled and nothing opens.
    EXPECT_EQ(second->open(url), nullptr) << "cancelled";
    ASSERT_EQ(alerts.messages(), QStringList{QStringLiteral("“shared.txt” is already open in another window.")});
    alerts.answers = {QStringLiteral("Open Anyway")};
    // With the answer given, the second window gets a document of its own for the same file.
    EXPECT_NE(second->open(url), nullptr);
}

} // namespace

namespace {

class WorkspaceManyFilesTest : public WorkspaceOpeningTest {
protected:
    // Writes the files and returns their URLs in index order, which is the order the tests expect
    // the tabs in. The text of a file is its number, so file-5.txt holds "5\n".
    QList<QUrl> manyFiles(int count)
    {
        QList<QUrl> urls;
        for (int index = 0; index < count; ++index)
            urls << write(QStringLiteral("many/file-%1.txt").arg(index), QByteArray::number(index) + '\n');
        return urls;
    }
    // The files of the active pane's documents, in their order. Each of them must have a file,
    // since the URL is taken without a check; an untitled document in the pane would break this.
    QList<QUrl> openURLs() const
    {
        QList<QUrl> urls;
        for (EditorDocument *document : workspace->documents(workspace->groups().at(workspace->activeGroupIndex())))
            urls << *document->url();
        return urls;
    }
};

// Many files from outside are told apart on a worker, then open a batch per turn: the call
// returns with few or none open, the rest follow in order while the event loop runs, each file
// once, and the last one is in front.
TEST_F(WorkspaceManyFilesTest, ManyFilesOpenInOrderAcrossTurns)
{
    const QList<QUrl> first = manyFiles(300);
    const QList<QUrl> again{first.at(5), first.at(7)};
    // Set up before the hand-over, so that the signal cannot be missed.
    QSignalSpy finished(workspace.get(), &Workspace::externalOpeningFinished);
    workspace->openExternal(first);
    const qsizetype openAtOnce = workspace->documents().size();
    EXPECT_LT(openAtOnce, first.size()) << "the rest waits for later turns";
    EXPECT_TRUE(workspace->isOpeningExternal());
    // A second hand-over meanwhile queues behind the first.
    workspace->openExternal(again);
    ASSERT_TRUE(finished.wait(EventWaits::deadlineMs));
    // Two hand-overs but one signal: it comes when the queue has run empty, not after each list.
    EXPECT_EQ(finished.count(), 1);
    EXPECT_FALSE(workspace->isOpeningExternal());
    // The list still has 300 entries, so the two files handed over again were shown and not opened
    // a second time.
    EXPECT_EQ(openURLs(), first);
    EXPECT_EQ(*workspace->activeDocument()->url(), first.at(7)) << "the files handed over last come to the front";
    EXPECT_EQ(AppSettings::shared().recentFiles().first(), first.last().toLocalFile())
        << "the last file opened is the most recent; showing an open one again adds none";
}

// A folder handed over behind many files still comes in before any of them opens.
TEST_F(WorkspaceManyFilesTest, AFolderAfterManyFilesIsInBeforeTheyOpen)
{
    // Ten files more than the limit, so that the list is too long to be told apart within the
    // call.
    QList<QUrl> urls = manyFiles(int(ExternalOpeningQueue::classifiedInPlaceLimit) + 10);
    QDir(root()).mkpath(QStringLiteral("site"));
    const QUrl folder = QUrl::fromLocalFile(pathFor("site"));
    urls << folder;
    // Stays at -1 if the folders do not change at all, so the 0 expected below shows both that the
    // folder came in and that no file was open by then.
    qsizetype documentsWhenFolderCame = -1;
    QObject::connect(&workspace->folders(), &WindowFolders::workspaceFoldersChanged,
                     [&] { documentsWhenFolderCame = workspace->documents().size(); });
    workspace->openExternal(urls);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !workspace->isOpeningExternal(); }, EventWaits::deadlineMs));
    EXPECT_EQ(documentsWhenFolderCame, 0);
    // The folder was added last and opens no document, so it is left out of the comparison.
    EXPECT_EQ(openURLs(), urls.mid(0, urls.size() - 1));
}

// A window that lets its files go (closing, or closing all its tabs) while some are still to
// open opens no more, and one that goes away meanwhile is not touched again.
TEST_F(WorkspaceManyFilesTest, FilesStillToOpenGoWithTheirWindow)
{
    const QList<QUrl> urls = manyFiles(200);
    workspace->openExternal(urls);
    // The rest of the test means something only while files are still waiting, hence an assertion
    // and not a mere expectation.
    ASSERT_TRUE(workspace->isOpeningExternal());
    ASSERT_TRUE(workspace->closeAll());
    EXPECT_FALSE(workspace->isOpeningExternal());
    // Lets anything already posted for the dropped files run, which would open a document if the
    // queue had not been cleared.
    EXPECT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(workspace->documents().isEmpty());

    // The same window takes a new list after closeAll(), so dropping the old one does not shut it
    // for good.
    workspace->openExternal(urls);
    ASSERT_TRUE(workspace->isOpeningExternal());
    const QPointer<Workspace> gone(workspace.get());
    // Destroys the window while its files are still waiting. The events drained next would reach
    // into a dead object if the queue had not let go of it.
    workspace.reset();
    EXPECT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(gone.isNull());
}

} // namespace
