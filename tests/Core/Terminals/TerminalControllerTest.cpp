/*
 * Drives a window's terminal controller with fake emulators in place of shells, and checks which
 * sessions exist, what is on screen, what is being asked and what each shell was started with.
 * Typically a test opens a file or sets the folders, calls a start, split or resolve method, and
 * reads sessions and groups back from the controller. Two table tests call static functions
 * instead and need no session. Within a test the steps share one workspace, so later ones depend
 * on the state earlier ones left.
 */
#include "Core/Folders/WindowFolders.h"
#include "TerminalWindowFixture.h"
#include "support/EventWaits.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TerminalControllerTest : public TerminalWindowTest {
protected:
    // Creates the directory on disk but does not add it to the window; that takes a call to
    // setFolders with the returned value.
    WorkspaceFolder folder(const QString &name)
    {
        QDir().mkpath(pathFor(name));
        return {QUrl::fromLocalFile(pathFor(name)), std::nullopt};
    }
    void setFolders(const QList<WorkspaceFolder> &folders) { workspace->folders().setWorkspaceFolders(folders); }

    // The instance numbers of the open sessions, in order.
    QList<int> instances() const
    {
        QList<int> numbers;
        for (const TerminalSession *session : terminals().openSessions())
            numbers << session->instance();
        return numbers;
    }
};

// Nothing is asked only when there is a single choice: one folder without a document, or a
// document without folders. No choice at all, two folders, or a document beside a folder all lead
// to the question.
TEST_F(TerminalControllerTest, NewTerminalResolutionTable)
{
    const QUuid document = QUuid::createUuid();
    const QUrl a = QUrl::fromLocalFile(QStringLiteral("/a"));
    const QUrl b = QUrl::fromLocalFile(QStringLiteral("/b"));
    EXPECT_EQ(TerminalController::newTerminalResolution(std::nullopt, {a}).start, TerminalBinding::folder(a));
    EXPECT_TRUE(TerminalController::newTerminalResolution(std::nullopt, {}).asks());
    EXPECT_TRUE(TerminalController::newTerminalResolution(std::nullopt, {a, b}).asks());
    EXPECT_EQ(TerminalController::newTerminalResolution(document, {}).start, TerminalBinding::document(document));
    EXPECT_TRUE(TerminalController::newTerminalResolution(document, {a}).asks());
}

// A window without folders starts the active document's terminal in its file's folder, with
// the file handed to the shell, and shows the same one again afterwards.
TEST_F(TerminalControllerTest, AWindowWithoutFoldersStartsTheDocumentsTerminal)
{
    QDir().mkpath(pathFor(QStringLiteral("src")));
    EditorDocument *document = opened(QStringLiteral("src/main.c"), "int main;\n");
    TerminalSession *session = terminals().resolveSelection();
    ASSERT_NE(session, nullptr);
    EXPECT_EQ(session->binding(), TerminalBinding::document(document->id()));
    EXPECT_EQ(session->name(), QStringLiteral("main.c"));
    EXPECT_EQ(session->instance(), 1);
    const FakeTerminalEmulator &shell = fake(session);
    // Fatal on a mismatch, because the lines below read the first and last launch, which an empty
    // list does not have.
    ASSERT_EQ(shell.launches.size(), 1);
    EXPECT_EQ(shell.launches.first().workingDirectory, QFile::encodeName(pathFor(QStringLiteral("src"))));
    EXPECT_EQ(shell.variable("HALVENOR_FILE"), QFile::encodeName(pathFor(QStringLiteral("src/main.c"))));
    EXPECT_EQ(shell.variable("TERM_PROGRAM"), "Halvenor");
    // Starting a shell enters the terminal among the workspace's external writers. Closing the
    // last session has to take it out again, which a later test checks.
    EXPECT_TRUE(workspace->externalWriters.contains(Workspace::ExternalWriter::terminal));

    EXPECT_EQ(terminals().resolveSelection(), session);
    EXPECT_EQ(terminals().openSessions().size(), 1);
    EXPECT_EQ(terminals().selectedSession(), session);
}

TEST_F(TerminalControllerTest, AskingFlagsFreezeTheSelection)
{
    opened(QStringLiteral("a.txt"), "a\n");
    TerminalSession *first = terminals().resolveSelection();
    ASSERT_NE(first, nullptr);
    // A copy, so it keeps the layout from before the loop for comparison.
    const TerminalGroups before = terminals().groups();
    // Each pass raises one flag and lowers the other, so either must be enough to hold the
    // selection. A new file is opened each time because, in a window without folders, resolving
    // would otherwise start a terminal for it.
    for (const bool split : {true, false}) {
        terminals().setAskingForSplit(split);
        terminals().setAskingForNewTerminal(!split);
        opened(split ? QStringLiteral("b.txt") : QStringLiteral("c.txt"), "b\n");
        EXPECT_EQ(terminals().resolveSelection(), nullptr);
        EXPECT_EQ(terminals().groups(), before);
        EXPECT_EQ(terminals().isAskingForSplit(), split);
        EXPECT_EQ(terminals().isAskingForNewTerminal(), !split);
    }
    EXPECT_EQ(terminals().openSessions().size(), 1);
}

// A focused folder terminal keeps the screen from tab to tab; a document terminal in another
// group is brought forward, the one in the group on screen first.
TEST_F(TerminalControllerTest, ResolveKeepsAFolderTerminalAndFindsTheDocumentsOwn)
{
    const WorkspaceFolder project = folder(QStringLiteral("project"));
    setFolders({project});
    EditorDocument *a = opened(QStringLiteral("project/a.txt"), "a\n");
    TerminalSession *own = terminals().startDocumentTerminal(*a, false, false);
    TerminalSession *folderTerminal = terminals().startFolderTerminal(project, false);
    ASSERT_NE(folderTerminal, own);
    EXPECT_EQ(terminals().resolveSelection(), folderTerminal);

    // Now a's terminal in a group of its own, and a second one of a's beside the folder's.
    TerminalSession *beside = terminals().splitTerminal(*a);
    // The document already has number 1 in the other group, so this one gets 2: numbers go by
    // binding, not by group.
    EXPECT_EQ(beside->instance(), 2);
    EXPECT_EQ(terminals().visibleSessions(), QList<TerminalSession *>({folderTerminal, beside}));
    terminals().select(*own);
    EXPECT_EQ(terminals().groups().groups.size(), 2);
    // With a document terminal focused, a's terminal on screen is the one chosen.
    EXPECT_EQ(terminals().resolveSelection(), own);
    // With the same file open, the answer follows the focus: own while its group is shown, then
    // the folder's terminal, then beside rather than the older own.
    terminals().focusPane(*folderTerminal);
    EXPECT_EQ(terminals().resolveSelection(), folderTerminal);
    terminals().focusPane(*beside);
    EXPECT_EQ(terminals().resolveSelection(), beside);
}

TEST_F(TerminalControllerTest, AWindowWithFoldersKeepsItsSelectionUntilADocumentTerminalWasPicked)
{
    setFolders({folder(QStringLiteral("p"))});
    EditorDocument *a = opened(QStringLiteral("p/a.txt"), "a\n");
    // With a folder in the window and nothing selected, an open document alone does not start a
    // terminal.
    EXPECT_EQ(terminals().resolveSelection(), nullptr);
    EXPECT_TRUE(terminals().openSessions().isEmpty());
    TerminalSession *picked = terminals().startDocumentTerminal(*a, true, false);
    EXPECT_TRUE(terminals().prefersDocumentTerminals());
    EditorDocument *b = opened(QStringLiteral("p/b.txt"), "b\n");
    // The window now prefers document terminals, and b has none yet, so resolving starts one
    // instead of staying with a's.
    TerminalSession *started = terminals().resolveSelection();
    ASSERT_NE(started, nullptr);
    EXPECT_NE(started, picked);
    EXPECT_EQ(started->binding(), TerminalBinding::document(b->id()));
}

TEST_F(TerminalControllerTest, WithNothingToShowTheSelectionAsksAndLeftoverGroupsGo)
{
    setFolders({folder(QStringLiteral("p"))});
    // The id is freshly made and belongs to no session, so resolving has to drop the group rather
    // than keep a pane with nothing in it.
    TerminalGroups leftover;
    leftover.show(QUuid::createUuid());
    terminals().setGroups(leftover);
    EXPECT_EQ(terminals().resolveSelection(), nullptr);
    EXPECT_TRUE(terminals().groups().groups.isEmpty());
    EXPECT_TRUE(terminals().isAskingWhatToBindTo());
}

TEST_F(TerminalControllerTest, AStaleActiveIndexShowsNothingAndBreaksNothing)
{
    opened(QStringLiteral("a.txt"), "a\n");
    TerminalSession *session = terminals().resolveSelection();
    TerminalGroups groups = terminals().groups();
    // There is one group, so 0 is the only valid index. With 7, whatever depends on the group on
    // screen must come back empty, while orderedSessions still lists the session.
    groups.activeIndex = 7;
    terminals().setGroups(groups);
    EXPECT_TRUE(terminals().panes().ids().isEmpty());
    EXPECT_EQ(terminals().selectedSession(), nullptr);
    EXPECT_TRUE(terminals().visibleSessions().isEmpty());
    EXPECT_EQ(terminals().orderedSessions(), QList<TerminalSession *>({session}));
    // A split needs a focused pane, and none is on screen now.
    EXPECT_FALSE(terminals().requestSplitTerminal());
    // The document's own terminal comes back on screen.
    EXPECT_EQ(terminals().resolveSelection(), session);
    EXPECT_EQ(terminals().groups().activeIndex, 0);
}

TEST_F(TerminalControllerTest, RequestNewTerminalStartsAnotherOrAsks)
{
    EditorDocument *a = opened(QStringLiteral("a.txt"), "a\n");
    TerminalSession *first = terminals().requestNewTerminal();
    // Unlike resolveSelection, a second request does not return the terminal already there but
    // starts another for the same document.
    TerminalSession *second = terminals().requestNewTerminal();
    ASSERT_TRUE(first && second);
    EXPECT_NE(first, second);
    EXPECT_EQ(second->binding(), TerminalBinding::document(a->id()));
    EXPECT_EQ(instances(), QList<int>({1, 2}));

    const WorkspaceFolder p = folder(QStringLiteral("p"));
    setFolders({p});
    // The open document and the new folder are now two choices, so the request starts nothing and
    // raises the question.
    EXPECT_EQ(terminals().requestNewTerminal(), nullptr);
    EXPECT_TRUE(terminals().isAskingForNewTerminal());

    // Without documents the folder is the only choice left. The next request starts there at once
    // and lowers the flag raised above.
    workspace->closeAll();
    TerminalSession *folderTerminal = terminals().requestNewTerminal();
    ASSERT_NE(folderTerminal, nullptr);
    EXPECT_EQ(folderTerminal->binding(), TerminalBinding::folder(p.url));
    EXPECT_FALSE(terminals().isAskingForNewTerminal());
}

// A folder that left the window since it was offered starts nothing: the panel asks again.
TEST_F(TerminalControllerTest, AFolderNoLongerInTheWindowIsNeverStartedIn)
{
    // The directory exists on disk but is not among the window's folders, so the refusal rests on
    // the window's list and not on a missing directory.
    const WorkspaceFolder gone = folder(QStringLiteral("gone"));
    EXPECT_EQ(terminals().startFolderTerminal(gone, false), nullptr);
    EXPECT_TRUE(terminals().isAskingForNewTerminal());
    // The split flag is raised first, as it is when a split was requested. The refused split must
    // leave it up so that the question stays open.
    terminals().setAskingForSplit(true);
    EXPECT_EQ(terminals().splitTerminal(gone), nullptr);
    EXPECT_TRUE(terminals().isAskingForSplit());
    // Emulators that are gone stay in this list as null, so an empty list means none was made, not
    // just that none survived.
    EXPECT_TRUE(FakeTerminalEmulator::made().isEmpty());
}

TEST_F(TerminalControllerTest, NumbersAreOneAboveTheHighestOpenOnTheSameBinding)
{
    const WorkspaceFolder p = folder(QStringLiteral("p"));
    const WorkspaceFolder q = folder(QStringLiteral("q"));
    setFolders({p, q});
    // p gets 1, 2 and 3, and q starts its own count at 1.
    for (int i = 0; i < 3; ++i)
        terminals().startFolderTerminal(p, true);
    terminals().startFolderTerminal(q, true);
    EXPECT_EQ(instances(), QList<int>({1, 2, 3, 1}));
    // Index 2 is p's number 3. The highest left on p is 2, so the next one is 3 again.
    terminals().close(*terminals().openSessions().at(2), false);
    EXPECT_EQ(terminals().startFolderTerminal(p, true)->instance(), 3);
    // The order is now p1, p2, q1, p3, so index 1 is p's number 2. The highest is still 3, so the
    // next is 4: a gap below the highest is not filled.
    terminals().close(*terminals().openSessions().at(1), false);
    EXPECT_EQ(terminals().startFolderTerminal(p, true)->instance(), 4);
    EXPECT_EQ(instances(), QList<int>({1, 1, 3, 4}));
}

TEST_F(TerminalControllerTest, PluginTerminalsAreReusedByIdNameAndFolder)
{
    const WorkspaceFolder p = folder(QStringLiteral("p"));
    setFolders({p});
    const TerminalController::PluginTerminal first = terminals().startPluginTerminal(QStringLiteral("git"), QStringLiteral("Git"), p.url);
    EXPECT_TRUE(first.isNew);
    EXPECT_EQ(first.session->instance(), 1);
    EXPECT_EQ(first.session->pluginID(), QStringLiteral("git"));
    const TerminalController::PluginTerminal again = terminals().startPluginTerminal(QStringLiteral("git"), QStringLiteral("Git"), p.url);
    EXPECT_FALSE(again.isNew);
    EXPECT_EQ(again.session, first.session);
    // Another name means another terminal even for the same plug-in and folder, and its number
    // starts at 1 although Git is open there.
    const TerminalController::PluginTerminal other = terminals().startPluginTerminal(QStringLiteral("git"), QStringLiteral("Log"), p.url);
    EXPECT_TRUE(other.isNew);
    EXPECT_EQ(other.session->instance(), 1);
    // The same name from another plug-in is not reused either, but it gets number 2: the two Git
    // terminals in this folder are counted together, whichever plug-in started them.
    const TerminalController::PluginTerminal another = terminals().startPluginTerminal(QStringLiteral("tool"), QStringLiteral("Git"), p.url);
    EXPECT_TRUE(another.isNew);
    EXPECT_EQ(another.session->instance(), 2);

    // A plug-in's terminal leaves the folder to be offered; an ordinary one does not.
    EXPECT_EQ(terminals().availableFolders(), QList<WorkspaceFolder>({p}));
    terminals().startFolderTerminal(p, true);
    EXPECT_TRUE(terminals().availableFolders().isEmpty());
}

TEST_F(TerminalControllerTest, SessionToAdoptTable)
{
    const QUuid gone = QUuid::createUuid();
    const QUuid open = QUuid::createUuid();
    const QUrl file = QUrl::fromLocalFile(QStringLiteral("/work/a/b.txt"));
    const auto candidate = [&](const TerminalBinding &binding, bool pinned, const QString &path) {
        return TerminalController::AdoptionCandidate{binding, QUrl::fromLocalFile(path), pinned};
    };
    // This document's id is missing from the set of open ones passed below, which is what makes
    // its tab count as closed.
    const TerminalBinding closedTab = TerminalBinding::document(gone);
    struct Case {
        const char *name;
        std::optional<QUrl> reopened;
        QList<TerminalController::AdoptionCandidate> candidates;
        std::optional<TerminalBinding> expected;
    };
    // A session is adopted when it is pinned, bound to a document whose tab is gone, and on the
    // same file as the reopened one. Each row that expects nothing breaks one of these conditions.
    // Dot segments are resolved before comparing, so /work/a/../a/b.txt matches /work/a/b.txt.
    const QList<Case> cases = {
        {"untitled", std::nullopt, {candidate(closedTab, true, file.path())}, std::nullopt},
        {"pinned, tab gone", file, {candidate(closedTab, true, file.path())}, closedTab},
        {"unpinned", file, {candidate(closedTab, false, file.path())}, std::nullopt},
        {"its tab still open", file, {candidate(TerminalBinding::document(open), true, file.path())}, std::nullopt},
        {"folder", file, {candidate(TerminalBinding::folder(file), true, file.path())}, std::nullopt},
        {"another file", file, {candidate(closedTab, true, QStringLiteral("/work/a/c.txt"))}, std::nullopt},
        {"dot", QUrl::fromLocalFile(QStringLiteral("/work/a/./b.txt")), {candidate(closedTab, true, file.path())}, closedTab},
        {"dot dot", file, {candidate(closedTab, true, QStringLiteral("/work/a/../a/b.txt"))}, closedTab},
    };
    for (const Case &item : cases) {
        SCOPED_TRACE(item.name);
        EXPECT_EQ(TerminalController::sessionToAdopt(item.reopened, item.candidates, {open}), item.expected);
    }
}

// Pinned terminals outlive their tab and a tab that reopens the file takes both over; an
// unpinned one closes with the tab.
TEST_F(TerminalControllerTest, AReopenedFileAdoptsItsPinnedTerminals)
{
    const QUrl url = write(QStringLiteral("a.txt"), "a\n");
    EditorDocument *a = workspace->open(url);
    // With true as the last argument, repeated calls for one document give separate sessions
    // instead of the one already open.
    TerminalSession *first = terminals().startDocumentTerminal(*a, false, true);
    TerminalSession *second = terminals().startDocumentTerminal(*a, false, true);
    TerminalSession *unpinned = terminals().startDocumentTerminal(*a, false, true);
    first->setPinnedByUser(true);
    second->setPinnedByUser(true);
    // Turns null when the session is destroyed, where the plain pointer would dangle.
    const QPointer<TerminalSession> closing = unpinned;
    workspace->forget(*a);
    EXPECT_EQ(terminals().openSessions(), QList<TerminalSession *>({first, second}));
    EXPECT_TRUE(fake(first).running);
    // The session leaves the open list at once, but its destruction may need a turn of the event
    // loop, hence the wait.
    QTRY_VERIFY_WITH_TIMEOUT(closing.isNull(), EventWaits::deadlineMs);

    // Through another spelling of the same path.
    EditorDocument *reopened = workspace->open(QUrl::fromLocalFile(pathFor(QStringLiteral(".")) + QStringLiteral("/./a.txt")));
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(terminals().resolveSelection(), first);
    // Both sessions must carry the reopened document's id and name, not only the one selected. A
    // launch count still at 1 shows that their shells were kept and not started again.
    for (TerminalSession *session : {first, second}) {
        EXPECT_EQ(session->binding(), TerminalBinding::document(reopened->id()));
        EXPECT_EQ(session->name(), reopened->displayName());
        EXPECT_EQ(fake(session).launches.size(), 1);
    }
}

TEST_F(TerminalControllerTest, RestartGoesBackByBinding)
{
    const WorkspaceFolder p = folder(QStringLiteral("p"));
    setFolders({p});
    TerminalSession *folderTerminal = terminals().startFolderTerminal(p, false);
    // Moves the session to another folder and gives it a file, so that the controller's restart
    // has something to put right. Going by the binding, it must return to p and drop the file.
    folderTerminal->restart(QUrl::fromLocalFile(pathFor(QStringLiteral("."))), QUrl::fromLocalFile(pathFor("x")));
    terminals().restart(*folderTerminal);
    EXPECT_EQ(fake(folderTerminal).launches.last().workingDirectory, QFile::encodeName(p.url.toLocalFile()));
    EXPECT_EQ(folderTerminal->file(), std::nullopt);

    QDir().mkpath(pathFor(QStringLiteral("p/sub")));
    EditorDocument *a = opened(QStringLiteral("p/sub/a.txt"), "a\n");
    TerminalSession *documentTerminal = terminals().startDocumentTerminal(*a, false, false);
    // A name that differs from the document's, so the check below shows that restarting takes the
    // name afresh.
    documentTerminal->setName(QStringLiteral("old name"));
    terminals().restart(*documentTerminal);
    EXPECT_EQ(documentTerminal->name(), QStringLiteral("a.txt"));
    EXPECT_EQ(fake(documentTerminal).launches.last().workingDirectory, QFile::encodeName(pathFor(QStringLiteral("p/sub"))));

    // A document no longer open: folder and file stay as they were.
    documentTerminal->setPinnedByUser(true);
    // The pin set above keeps the session open when its document is forgotten; without it the
    // session would close with the tab. The file is copied now, to compare after the restart.
    const std::optional<QUrl> file = documentTerminal->file();
    workspace->forget(*a);
    terminals().restart(*documentTerminal);
    // The start, the restart with the document open and the restart without it make three
    // launches.
    EXPECT_EQ(fake(documentTerminal).launches.size(), 3);
    EXPECT_EQ(documentTerminal->file(), file);
    EXPECT_EQ(fake(documentTerminal).launches.last().workingDirectory, QFile::encodeName(pathFor(QStringLiteral("p/sub"))));
}

TEST_F(TerminalControllerTest, ClosingAsksWhatIsNextOnlyWhileTerminalsRemain)
{
    const WorkspaceFolder p = folder(QStringLiteral("p"));
    setFolders({p});
    TerminalSession *one = terminals().startFolderTerminal(p, true);
    TerminalSession *two = terminals().startFolderTerminal(p, true);
    // Fetched while the session is open and read after it is closed, so this relies on close()
    // stopping the shell without destroying the emulator at once.
    FakeTerminalEmulator &ended = fake(one);
    // Passing true lets the close ask what comes next, and it does so because another session
    // remains. The closed id must also leave the groups.
    terminals().close(*one, true);
    EXPECT_FALSE(ended.running);
    EXPECT_TRUE(terminals().isAskingForNewTerminal());
    EXPECT_EQ(terminals().openSessions(), QList<TerminalSession *>({two}));
    EXPECT_EQ(terminals().groups().allIDs(), QList<QUuid>({two->id()}));

    // A session the controller does not hold changes nothing.
    TerminalSession stranger(TerminalBinding::folder(p.url), 1, QStringLiteral("x"), p.url, std::nullopt, std::nullopt,
                             std::nullopt, std::nullopt);
    // The test built this session itself and the controller was not given it. Closing it must
    // neither end its shell nor lower the flag that is still up.
    terminals().close(stranger, false);
    EXPECT_TRUE(terminals().isAskingForNewTerminal());
    EXPECT_TRUE(stranger.isRunning());

    // Nothing remains after this one, so even with true the question is withdrawn, and the
    // terminal no longer counts as an external writer.
    terminals().close(*two, true);
    EXPECT_FALSE(terminals().isAskingForNewTerminal());
    EXPECT_FALSE(workspace->externalWriters.contains(Workspace::ExternalWriter::terminal));
}

TEST_F(TerminalControllerTest, ClosingAllEndsEveryShellAndClearsEverything)
{
    // The flags and the writer entry are set by hand with no session open, so clearing them must
    // not depend on there being a session to close.
    terminals().setAskingForSplit(true);
    terminals().setAskingForNewTerminal(true);
    workspace->noteExternalWriter(Workspace::ExternalWriter::terminal, true);
    terminals().closeAllSessions();
    EXPECT_FALSE(terminals().isAskingForSplit());
    EXPECT_FALSE(terminals().isAskingForNewTerminal());
    EXPECT_EQ(terminals().groups(), TerminalGroups{});
    EXPECT_FALSE(workspace->externalWriters.contains(Workspace::ExternalWriter::terminal));

    opened(QStringLiteral("a.txt"), "a\n");
    terminals().requestNewTerminal();
    terminals().requestNewTerminal();
    // Copied before the shutdown as guarded pointers. Afterwards an emulator may be gone or merely
    // stopped, and either counts as ended.
    QList<QPointer<FakeTerminalEmulator>> shells = FakeTerminalEmulator::made();
    workspace->shutDownTerminals();
    EXPECT_TRUE(terminals().openSessions().isEmpty());
    for (const QPointer<FakeTerminalEmulator> &shell : shells)
        EXPECT_TRUE(shell.isNull() || !shell->running);
}

TEST_F(TerminalControllerTest, SplitsStopAtThreePanesAndNeedAFocusedOne)
{
    // No terminal is open yet, so there is no pane to split and the request is refused.
    EXPECT_FALSE(terminals().requestSplitTerminal());
    EditorDocument *a = opened(QStringLiteral("a.txt"), "a\n");
    terminals().resolveSelection();
    // Resolving gave the first pane, and the loop adds the second and third. The request only
    // raises the flag; splitTerminal adds the pane and lowers it.
    for (int pane = 2; pane <= 3; ++pane) {
        EXPECT_TRUE(terminals().requestSplitTerminal());
        EXPECT_TRUE(terminals().isAskingForSplit());
        terminals().splitTerminal(*a);
        EXPECT_FALSE(terminals().isAskingForSplit());
        EXPECT_EQ(terminals().panes().ids().size(), pane);
    }
    // A fourth pane is refused outright, without raising the flag, so no question appears that
    // could not be answered.
    EXPECT_FALSE(terminals().requestSplitTerminal());
    EXPECT_FALSE(terminals().isAskingForSplit());
    EXPECT_TRUE(terminals().isInSplit(*terminals().selectedSession()));
}

TEST_F(TerminalControllerTest, ChangesAreAnnouncedOncePerTurn)
{
    // Connected before the first change, so that an early signal would be counted too.
    QSignalSpy changed(&terminals(), &TerminalController::changed);
    EditorDocument *a = opened(QStringLiteral("a.txt"), "a\n");
    terminals().startDocumentTerminal(*a, false, true);
    terminals().startDocumentTerminal(*a, false, true);
    terminals().setAskingForSplit(true);
    // Several changes have been made without returning to the event loop, so nothing may have been
    // announced yet.
    EXPECT_EQ(changed.size(), 0);
    ASSERT_TRUE(changed.wait(EventWaits::deadlineMs));
    // wait() returns at the first signal. Running the loop once more lets a second queued one
    // arrive, without which a count of 1 would prove little.
    QCoreApplication::processEvents();
    EXPECT_EQ(changed.size(), 1);
}

} // namespace
