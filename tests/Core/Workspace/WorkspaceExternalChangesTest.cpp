/*
 * Changes files behind a Workspace's back and checks which open documents follow them. While an
 * external writer is noted as active, a timer reloads clean documents and leaves modified ones
 * alone; checkForExternalChanges also reloads clean documents but asks about modified ones. The
 * tests open and edit first and rewrite the files afterwards, so the change on disk is newer than
 * what each document read. Questions are answered from the queue in the scripted alerts.
 */
#include "WorkspaceFilesFixture.h"

#include "Core/Workspace/TextChangeDebounce.h"
#include "Core/Session/WindowSession.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

class WorkspaceExternalChangesTest : public WorkspaceFilesTest {
protected:
    // Rewrites a file as another program would, with a modification time that cannot be the
    // one the document read.
    void rewrite(const QString &name, const QByteArray &bytes)
    {
        const QUrl url = write(name, bytes);
        // ReadWrite opens without truncating, so the bytes just written stay. The time is set
        // after the write, because writing would stamp the file with the present time again.
        QFile file(url.toLocalFile());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(++m_tick), QFileDevice::FileModificationTime));
    }

    // Grows with each rewrite, so two rewrites within the same second still get different times:
    // the first lies one second ahead of the clock, the next two.
    int m_tick = 0;
};

TEST_F(WorkspaceExternalChangesTest, OneTimerRunsWhileAnyWriterIsActive)
{
    using Writer = Workspace::ExternalWriter;
    // Each row gives a call and whether a timer must exist after it. The terminal is switched on
    // twice but off once, and the timer still stops, so writers are remembered by kind and not
    // counted. Switching the agent off in the fourth row stops nothing, because the terminal is
    // still active.
    const struct {
        Writer writer;
        bool active;
        bool runs;
    } steps[] = {
        {Writer::terminal, true, true},  {Writer::terminal, true, true},   {Writer::agent, true, true},
        {Writer::agent, false, true},    {Writer::terminal, false, false}, {Writer::agent, false, false},
        {Writer::agent, true, true},     {Writer::agent, false, false},
    };
    QTimer *previous = nullptr;
    for (const auto &step : steps) {
        workspace->noteExternalWriter(step.writer, step.active);
        QTimer *timer = workspace->externalChangeTimer;
        EXPECT_EQ(timer != nullptr, step.runs);
        if (timer) {
            EXPECT_TRUE(timer->isActive());
            EXPECT_EQ(timer->interval(), 1500);
        }
        if (timer && previous) {
            EXPECT_EQ(timer, previous) << "a second writer makes no second timer";
        }
        // After a stop this is null, so the timer of a fresh start is not compared with the one
        // that ended.
        previous = timer;
    }
    workspace->noteExternalWriter(Writer::terminal, true);
    workspace.reset() /* a running timer goes with the window */;
}

TEST_F(WorkspaceExternalChangesTest, WhileATerminalRunsACleanDocumentFollowsItsFileKeepingTheCaret)
{
    EditorDocument *clean = opened(QStringLiteral("log.txt"), "line one\nline two\n");
    EditorDocument *modified = opened(QStringLiteral("mine.txt"), "base\n");
    type(*modified, QStringLiteral("typed"));
    DocumentSession *pane = clean->session(workspace->groups().first().id);
    ASSERT_NE(pane, nullptr);
    // Offset 5, length 3 selects "one" in "line one". The rewrite only adds a line after it, so
    // the same range is valid in the new text.
    pane->setSelectedRange({5, 3});

    workspace->noteExternalWriter(Workspace::ExternalWriter::terminal, true);
    rewrite(QStringLiteral("log.txt"), "line one\nline two\nline three\n");
    rewrite(QStringLiteral("mine.txt"), "theirs\n");
    // The timer fires every 1500 ms, so the reload arrives only while the event loop runs. This
    // macro keeps it running, and 3000 ms leaves room for a full interval.
    QTRY_COMPARE_WITH_TIMEOUT(clean->textStorage().string(), QStringLiteral("line one\nline two\nline three\n"), 3000);
    EXPECT_EQ(pane->selectedRange(), (TextRange{5, 3}));
    EXPECT_FALSE(clean->isDirty());
    EXPECT_EQ(modified->textStorage().string(), QStringLiteral("base\ntyped")) << "a modified document is left alone";
    EXPECT_TRUE(alerts.shown.isEmpty()) << "the timer never asks";

    // A log written more often than the backup waits for: reloading a clean document is no
    // edit, so it postpones no window's backup.
    for (int round = 0; round < 3; ++round) {
        rewrite(QStringLiteral("log.txt"), QByteArray("round ") + QByteArray::number(round));
        // Calls the reload directly instead of waiting out an interval for each round. The newer
        // modification time makes each rewrite count as a change.
        workspace->reloadCleanDocumentsChangedOnDisk();
    }
    EXPECT_EQ(clean->textStorage().string(), QStringLiteral("round 2"));
    EXPECT_FALSE(workspace->session().backupDebounce().isPending());
}

TEST_F(WorkspaceExternalChangesTest, OnActivationModifiedDocumentsAreAskedAboutInOrder)
{
    EditorDocument *clean = opened(QStringLiteral("clean.txt"), "c\n");
    EditorDocument *first = opened(QStringLiteral("first.txt"), "1\n");
    EditorDocument *second = opened(QStringLiteral("second.txt"), "2\n");
    EditorDocument *deleted = opened(QStringLiteral("deleted.txt"), "d\n");
    for (EditorDocument *document : {first, second, deleted})
        type(*document, QStringLiteral("mine"));
    // All four files change after the typing, so clean.txt is the only one whose buffer holds
    // nothing to lose.
    rewrite(QStringLiteral("clean.txt"), "C\n");
    rewrite(QStringLiteral("first.txt"), "ONE\n");
    rewrite(QStringLiteral("second.txt"), "TWO\n");
    QFile::remove(deleted->url()->toLocalFile());

    // Questions follow the order of the tabs: "Reload" goes to first.txt and "Keep Mine" to
    // second.txt. clean.txt is reloaded without using up an answer.
    alerts.answers = {QStringLiteral("Reload"), QStringLiteral("Keep Mine")};
    workspace->checkForExternalChanges();
    EXPECT_EQ(alerts.messages(), QStringList({QStringLiteral("“first.txt” changed on disk."),
                                              QStringLiteral("“second.txt” changed on disk.")}));
    EXPECT_EQ(alerts.shown.first().informativeText, QStringLiteral("This tab has unsaved changes. Reload and discard them?"));
    EXPECT_EQ(clean->textStorage().string(), QStringLiteral("C\n"));
    EXPECT_EQ(first->textStorage().string(), QStringLiteral("ONE\n"));
    EXPECT_FALSE(first->isDirty());
    EXPECT_EQ(second->textStorage().string(), QStringLiteral("2\nmine"));
    EXPECT_TRUE(second->isDirty());
    EXPECT_EQ(deleted->textStorage().string(), QStringLiteral("d\nmine")) << "a deleted file is neither reloaded nor asked about";

    // Cleared so that the next checks are judged alone. With no answers queued, a question would
    // still be recorded here.
    alerts.shown.clear();
    workspace->checkForExternalChanges();
    EXPECT_TRUE(alerts.shown.isEmpty()) << "“Keep Mine” is not asked again for the same change";
    // The later modification time makes this a new change, so the earlier "Keep Mine" no longer
    // covers it. The question gets its last button, and the buffer keeps "2\nmine".
    rewrite(QStringLiteral("second.txt"), "TWO again\n");
    workspace->checkForExternalChanges();
    EXPECT_EQ(alerts.messages(), QStringList{QStringLiteral("“second.txt” changed on disk.")});

    // Queued for the question that saving over a changed file may raise; without it, such a
    // question would get the last button.
    alerts.answers = {QStringLiteral("Save Anyway")};
    ASSERT_TRUE(workspace->save(second));
    EXPECT_EQ(read(*second->url()), "2\nmine") << "a later save writes the buffer over the file";
}

TEST_F(WorkspaceExternalChangesTest, AnActivationWhileTheQuestionIsOpenAsksNothingMore)
{
    EditorDocument *document = opened(QStringLiteral("a.txt"), "a\n");
    type(*document, QStringLiteral("mine"));
    rewrite(QStringLiteral("a.txt"), "theirs\n");
    // The hook runs inside present(), after the alert is recorded but before it is answered, so
    // the second check starts while the first still waits. If that check asked again, the hook
    // would call itself without end.
    alerts.whilePresenting = [this](const Alert &) { workspace->checkForExternalChanges(); };
    workspace->checkForExternalChanges();
    EXPECT_EQ(alerts.shown.size(), 1);
}

} // namespace
