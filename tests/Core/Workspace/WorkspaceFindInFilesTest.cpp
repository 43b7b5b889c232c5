/*
 * Runs find and replace in files against real files in a workspace folder named `w`. A test sets
 * the query and replacement on `find()`, starts the work on `findInFiles()`, and then lets results
 * reach the main thread, since counting, searching and rewriting happen on the global thread pool.
 * Most tests turn the event loop until a state or status shows the end; those that need to stop
 * between two steps wait for the pool and send the posted events by hand. Answers to alerts are
 * queued before the call that leads to the question, and the outcome is read from the hits, the
 * status, the alerts and the bytes on disk.
 */
#include "Core/Documents/EditorDocument.h"
#include "Core/Find/FindEngine.h"
#include "Core/Find/FindInFilesModel.h"
#include "Core/Find/FindState.h"
#include "Core/Folders/WorkspaceFolder.h"

#include "WorkspaceFilesFixture.h"
#include "support/EventWaits.h"

#include <QDir>
#include <QFileInfo>
#include <QTest>
#include <QThreadPool>

#include <sys/stat.h>

#include <functional>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace {

class WorkspaceFindInFilesTest : public WorkspaceFilesTest {
protected:
    void SetUp() override
    {
        WorkspaceFilesTest::SetUp();
        ASSERT_TRUE(QDir().mkpath(pathFor(u"w/inner"_qs)));
        // The folder has to exist by now: canonicalFilePath() gives an empty string for a path
        // that is not there. Resolving links here lets the tests compare paths built on `root`
        // with the ones the model reports.
        root = QFileInfo(pathFor(u"w"_qs)).canonicalFilePath();
        workspace->folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(root), {}}});
    }

    // Writes the file below `w` and returns its path built on the canonical root, so
    // put("inner/a.txt") gives root + "/inner/a.txt".
    QString put(const QString &relative, const QByteArray &bytes)
    {
        write(u"w/"_qs + relative, bytes);
        return root + QLatin1Char('/') + relative;
    }

    static QByteArray contents(const QString &path)
    {
        // Opened without QIODevice::Text, so line ends come back byte for byte and a test can tell
        // \r\n from \n.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return file.readAll();
    }

    // Runs find in files for `query` and waits for its end.
    void search(const QString &query)
    {
        workspace->find().setQuery(query);
        workspace->findInFiles().search();
        // qWaitFor turns the event loop while it polls, which lets results posted to the main
        // thread arrive. Running out of time records a failure but does not end the test, so the
        // checks after it still run.
        EXPECT_TRUE(QTest::qWaitFor([this] { return !workspace->findInFiles().isSearching(); }, 60'000));
    }

    // The text held in memory, where the lines of a CRLF file end in a single \n; contents() gives
    // the bytes on disk instead.
    QString text(EditorDocument &document) const { return document.textStorage().string(); }

    // Canonical path of `w` without a slash at its end; set in SetUp once the folder exists.
    QString root;
};

TEST_F(WorkspaceFindInFilesTest, FoldersInsideEachOtherListEachMatchOnce)
{
    put(u"inner/a.txt"_qs, "needle\n");
    put(u"b.txt"_qs, "no\n");
    // The outer folder covers inner/a.txt and b.txt, and the second covers inner/a.txt again: 2 +
    // 1 = 3 files searched, yet the match they share must be listed once.
    workspace->folders().setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(root), {}},
                                    WorkspaceFolder{QUrl::fromLocalFile(root + u"/inner"_qs), {}}});
    search(u"needle"_qs);
    ASSERT_EQ(workspace->findInFiles().hits().size(), 1);
    EXPECT_EQ(workspace->find().status(), u"1 hit in 3 files"_qs) << "the inner file is searched twice";
    EXPECT_EQ(workspace->sidebarPanel(), SidebarPanel::results());
    EXPECT_EQ(workspace->findInFiles().query()->pattern, u"needle"_qs);
}

TEST_F(WorkspaceFindInFilesTest, AStoppedOrSupersededRunDeliversNothingMore)
{
    for (int i = 0; i < 300; ++i)
        put(QStringLiteral("f%1.txt").arg(i), "needle needle\n");
    workspace->find().setQuery(u"needle"_qs);
    workspace->findInFiles().search();
    workspace->findInFiles().stop();
    // How many hits came in before the stop is left open. The test takes the number and the status
    // as they stand and checks that neither moves afterwards.
    const qsizetype kept = workspace->findInFiles().hits().size();
    const QString status = workspace->find().status();
    EXPECT_TRUE(status.startsWith(u"Stopped — "_qs)) << status.toStdString();
    // The stopped job has ended and whatever it handed back has reached the main thread.
    ASSERT_TRUE(QTest::qWaitFor([] { return QThreadPool::globalInstance()->activeThreadCount() == 0; }, 60'000));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(workspace->findInFiles().hits().size(), kept);
    EXPECT_EQ(workspace->find().status(), status);
    EXPECT_FALSE(workspace->findInFiles().isSearching());

    // This run is replaced at once by the next. 300 files with two matches give 600 hits; anything
    // delivered by the first run on top would push the number higher.
    workspace->findInFiles().search();
    search(u"needle"_qs);
    EXPECT_EQ(workspace->findInFiles().hits().size(), 600) << "only the last run's results, each once";
}

TEST_F(WorkspaceFindInFilesTest, ReplaceSkipsDirtyDocumentsAndReloadsCleanOnes)
{
    const QString clean = put(u"clean.txt"_qs, "old\r\nold\r\n");
    const QString dirty = put(u"dirty.txt"_qs, "old\n");
    EditorDocument *cleanDocument = workspace->open(QUrl::fromLocalFile(clean));
    EditorDocument *dirtyDocument = workspace->open(QUrl::fromLocalFile(dirty));
    ASSERT_TRUE(cleanDocument && dirtyDocument);
    // Typing makes the document dirty while the file on disk still holds "old\n", which is what
    // the replace must leave alone.
    type(*dirtyDocument, u"more"_qs);
    workspace->find().setQuery(u"old"_qs);
    workspace->find().setReplacement(u"new"_qs);
    alerts.answers = {u"Replace"_qs};
    workspace->findInFiles().replaceInFiles();
    // Counting and rewriting run away from the main thread: nothing is asked within the call.
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_EQ(workspace->find().status(), u"Counting matches…"_qs);
    // The question is asked and answered inside this wait, once the count has come back to the
    // main thread.
    EXPECT_TRUE(QTest::qWaitFor([this] { return workspace->find().status().startsWith(u"Replaced"_qs); }, 60'000));
    ASSERT_FALSE(alerts.shown.isEmpty());
    // The count takes in the dirty file too: 2 matches in clean.txt and 1 in dirty.txt make 3 in 2
    // files. Skipping the dirty one leaves the 2 in 1 file of the final status.
    EXPECT_EQ(alerts.shown[0].messageText, u"Replace 3 occurrences in 2 files?"_qs);
    EXPECT_TRUE(alerts.shown[0].informativeText.contains(u"1 file is open with unsaved changes and will be skipped."_qs));
    EXPECT_EQ(contents(clean), QByteArray("new\r\nnew\r\n"));
    EXPECT_EQ(contents(dirty), QByteArray("old\n"));
    EXPECT_EQ(text(*cleanDocument), u"new\nnew\n"_qs);
    EXPECT_EQ(workspace->find().status(), u"Replaced 2 in 1 file"_qs);
}

TEST_F(WorkspaceFindInFilesTest, AFileThatCannotBeReadBackAfterReplacingIsNamedAndItsTabKept)
{
    // Ways a rewritten file can stop being readable before its tab is reloaded; tests run as
    // root, whom a mode of 000 does not stop.
    const std::vector<std::pair<const char *, std::function<bool(const QString &)>>> spoilers{
        {"removed", [](const QString &path) { return QFile::remove(path); }},
        {"a folder in its place", [](const QString &path) { return QFile::remove(path) && QDir().mkdir(path); }},
        {"a pipe in its place",
         [](const QString &path) { return QFile::remove(path) && ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
    };
    for (const auto &[how, spoil] : spoilers) {
        SCOPED_TRACE(how);
        alerts.shown.clear();
        const QString spoilt = put(u"spoilt.txt"_qs, "old\n");
        const QString fine = put(u"fine.txt"_qs, "old\n");
        EditorDocument *spoiltDocument = workspace->open(QUrl::fromLocalFile(spoilt));
        EditorDocument *fineDocument = workspace->open(QUrl::fromLocalFile(fine));
        ASSERT_TRUE(spoiltDocument && fineDocument);
        workspace->find().setQuery(u"old"_qs);
        workspace->find().setReplacement(u"new"_qs);
        alerts.answers = {u"Replace"_qs};
        workspace->findInFiles().replaceInFiles();
        // The count, then the confirmation, which starts the rewrite; what the rewrite posts
        // back waits until the file has been spoilt.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000));
        QCoreApplication::sendPostedEvents();
        ASSERT_EQ(alerts.messages(), QStringList{u"Replace 2 occurrences in 2 files?"_qs});
        // The rewrite is now on disk, but no posted events have been sent since it started, so
        // both tabs still hold the old text. The file is spoilt in this gap.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000));
        ASSERT_EQ(contents(spoilt), QByteArray("new\n"));
        ASSERT_TRUE(spoil(spoilt));
        QString statusBehindTheReport;
        // Reads the status while the error is on screen, to show that the result of the replace is
        // already set by then.
        alerts.whilePresenting = [&](const Alert &) { statusBehindTheReport = workspace->find().status(); };
        ASSERT_TRUE(EventWaits::drainPostedEvents());
        // The hook refers to a local of this round, so it is cleared before that local goes out of
        // scope.
        alerts.whilePresenting = {};

        ASSERT_EQ(alerts.errors().size(), 1);
        const QStringList lines = alerts.errors()[0].split(QLatin1Char('\n'));
        ASSERT_EQ(lines.size(), 2) << alerts.errors()[0].toStdString();
        EXPECT_EQ(lines[0], u"Could not reload “spoilt.txt”."_qs);
        EXPECT_TRUE(lines[1].contains(u"spoilt.txt"_qs)) << "the reason: " << lines[1].toStdString();
        // Both files were rewritten before one was spoilt, so both count; a failed reload does not
        // lower the number.
        EXPECT_EQ(statusBehindTheReport, u"Replaced 2 in 2 files"_qs);
        EXPECT_EQ(text(*spoiltDocument), u"old\n"_qs);
        EXPECT_FALSE(spoiltDocument->isDirty());
        EXPECT_TRUE(workspace->documents().contains(spoiltDocument));
        EXPECT_EQ(text(*fineDocument), u"new\n"_qs);

        // The next round uses the same two names. A tab left open would be shown again with its
        // old text instead of the new file being read.
        workspace->forget(*spoiltDocument);
        workspace->forget(*fineDocument);
        (void)(QFile::remove(spoilt) || QDir().rmdir(spoilt));
        // In the "removed" round neither removal finds anything, which is why their result is
        // ignored; what matters is that the path is free for the next put().
        ASSERT_FALSE(QFileInfo::exists(spoilt));
    }
}

TEST_F(WorkspaceFindInFilesTest, ASearchStartedWhileReplaceCountsDropsTheCount)
{
    const QString path = put(u"a.txt"_qs, "old\n");
    workspace->find().setQuery(u"old"_qs);
    workspace->find().setReplacement(u"new"_qs);
    // With this answer ready, a question that did get through would go on to rewrite the file and
    // fail the last check.
    alerts.answers = {u"Replace"_qs};
    workspace->findInFiles().replaceInFiles();
    search(u"old"_qs);
    EXPECT_EQ(workspace->findInFiles().hits().size(), 1);
    // Once the count is in, what it posts back is dropped unasked.
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(60'000));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(alerts.shown.isEmpty());
    EXPECT_EQ(contents(path), QByteArray("old\n"));
}

TEST_F(WorkspaceFindInFilesTest, ReplaceSelectedLeavesUntickedResults)
{
    const QString path = put(u"three.txt"_qs, "x\nx\nx\n");
    search(u"x"_qs);
    ASSERT_EQ(workspace->findInFiles().hits().size(), 3);
    // Unticks the second of the three hits, which leaves 3 - 1 = 2 to replace.
    workspace->findInFiles().setHits({workspace->findInFiles().hits()[1]}, false);
    EXPECT_EQ(workspace->findInFiles().checkedHits().size(), 2);
    EXPECT_TRUE(workspace->findInFiles().canReplaceSelected());
    workspace->find().setReplacement(u"y"_qs);
    // Changed after the search on purpose: the replace must go by the query that found the
    // results, "x", while the replacement is the one set now.
    workspace->find().setQuery(u"X"_qs);
    alerts.answers = {u"Replace"_qs};
    workspace->findInFiles().replaceSelected();
    // Checked without any wait: unlike replaceInFiles(), this call asks and rewrites before it
    // returns.
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown[0].messageText, u"Replace 2 selected occurrences in 1 file?"_qs);
    EXPECT_TRUE(alerts.shown[0].informativeText.contains(u"not what is in the search box now"_qs));
    EXPECT_EQ(contents(path), QByteArray("y\nx\ny\n"));
    EXPECT_EQ(workspace->find().status(), u"Replaced 2 in 1 file"_qs);
    ASSERT_EQ(workspace->findInFiles().hits().size(), 1);
    // Lines count from 1. The unticked hit stood on the second of three lines and stays in the
    // list after its neighbours were replaced.
    EXPECT_EQ(workspace->findInFiles().hits()[0].line, 2);
}

TEST_F(WorkspaceFindInFilesTest, OpensACrlfResultAtTheMatch)
{
    const QString path = put(u"crlf.txt"_qs, "one\r\ntwo\r\nthree target\r\n");
    search(u"target"_qs);
    ASSERT_EQ(workspace->findInFiles().hits().size(), 1);
    EditorDocument *document = workspace->open(workspace->findInFiles().hits()[0]);
    ASSERT_NE(document, nullptr);
    auto *session = static_cast<FakeSession *>(document->session(workspace->activeGroupID()));
    // The selection may come after open() has returned, so the test waits until the six letters of
    // "target" are selected.
    EXPECT_TRUE(QTest::qWaitFor([session] { return session->selection.length == 6; }, 2000));
    EXPECT_EQ(text(*document).mid(session->selection.location, 6), u"target"_qs);
    // Positions count in the text in memory, where each line end is one character: 4 + 4 + 6 = 14.
    // Counted in the bytes on disk it would be 5 + 5 + 6 = 16.
    EXPECT_EQ(session->selection.location, 14);
}

TEST_F(WorkspaceFindInFilesTest, ShowingFindInFilesLimitsToAnExistingFolder)
{
    const QString file = put(u"inner/a.txt"_qs, "x\n");
    workspace->showFindInFiles(QUrl::fromLocalFile(root + u"/inner"_qs));
    // The target pairs the folder to search with the workspace folder it lies in.
    EXPECT_EQ(workspace->findInFiles().targets(),
              (QList<FindInFilesJob::Target>{{root + u"/inner"_qs, root}}));
    EXPECT_EQ(workspace->find().scope(), SearchScope::inFiles);
    EXPECT_TRUE(workspace->find().isVisible());
    // A file is no folder to search in, so this call must also clear the limit set by the call
    // before it.
    workspace->showFindInFiles(QUrl::fromLocalFile(file));
    EXPECT_FALSE(workspace->findInFiles().rootOverride().has_value());
}

} // namespace
