/*
 * Drives a workspace's terminals through fake emulators that record what is typed into them, so no
 * test depends on what a real shell prints. The tests act through the workspace or the terminal
 * list, then compare open sessions, selection, panel visibility and typed lines. Typing may be
 * delayed, so expected lines are polled for up to a deadline.
 */
#include "Core/Folders/WindowFolders.h"
#include "Core/Plugins/PluginTerminalRequest.h"
#include "Core/Terminals/TerminalWindowFixture.h"
#include "Core/Window/WindowChrome.h"
#include "support/EventWaits.h"

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class WorkspaceTerminalsTest : public TerminalWindowTest {
protected:
    // Builds a request for the same plugin and folder every time, so successive calls in a test
    // differ just in their commands and can compete for the same terminal.
    PluginTerminalRequest request(const QStringList &commands)
    {
        // The folder is made first, so the request's URL names a directory that exists.
        QDir().mkpath(pathFor(QStringLiteral("p")));
        return {QStringLiteral("tool"), QStringLiteral("Tool"), QStringLiteral("Tool"),
                QUrl::fromLocalFile(pathFor(QStringLiteral("p"))), commands};
    }
};

TEST_F(WorkspaceTerminalsTest, TypedLinesJoinCommandsAsAShellReadsThem)
{
    EXPECT_EQ(request({}).typedLine(), QString());
    EXPECT_EQ(request({QStringLiteral("make")}).typedLine(), QStringLiteral("make"));
    // A command ending in "&" is already terminated, and a shell rejects "b &; c". So "a", "b &",
    // "c" becomes "a; b & c", with a semicolon after the first command alone.
    EXPECT_EQ(request({QStringLiteral("a"), QStringLiteral("b &"), QStringLiteral("c")}).typedLine(),
              QStringLiteral("a; b & c"));
}

// A new terminal gets its line once its shell had time to start; a reused one at once while its
// shell has the terminal, and a fresh one when a program of the user's runs in it.
TEST_F(WorkspaceTerminalsTest, APluginsLineIsTypedOnlyAtAShellsPrompt)
{
    EXPECT_EQ(workspace->runInTerminal(request({QStringLiteral("make")})), std::nullopt);
    EXPECT_TRUE(workspace->chrome().showTerminal());
    ASSERT_EQ(terminals().openSessions().size(), 1);
    TerminalSession *first = terminals().openSessions().first();
    // Checked before the event loop runs again: the line must not reach a new terminal within the
    // call itself.
    EXPECT_TRUE(fake(first).typed.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(fake(first).typed, QStringList({QStringLiteral("make\n")}), EventWaits::deadlineMs);

    workspace->runInTerminal(request({QStringLiteral("make test")}));
    QTRY_COMPARE_WITH_TIMEOUT(fake(first).typed.size(), 2, EventWaits::deadlineMs);
    // Still one session, so the second line went into the terminal that was already open.
    EXPECT_EQ(terminals().openSessions().size(), 1);

    // An editor runs in it now.
    fake(first).shellInForeground = false;
    workspace->runInTerminal(request({QStringLiteral("make clean")}));
    ASSERT_EQ(terminals().openSessions().size(), 2);
    TerminalSession *fresh = terminals().openSessions().last();
    EXPECT_EQ(fresh->pluginID(), QStringLiteral("tool"));
    // The first terminal stays open, so this is the plugin's second one, and it is selected for
    // the user.
    EXPECT_EQ(fresh->instance(), 2);
    EXPECT_EQ(terminals().selectedSession(), fresh);
    QTRY_COMPARE_WITH_TIMEOUT(fake(fresh).typed, QStringList({QStringLiteral("make clean\n")}), EventWaits::deadlineMs);
    // Read after the fresh terminal got its line: the count is still 2, so nothing was typed into
    // the running editor.
    EXPECT_EQ(fake(first).typed.size(), 2);
}

TEST_F(WorkspaceTerminalsTest, ATerminalClosedBeforeItsLineIsDueGetsNothing)
{
    workspace->runInTerminal(request({QStringLiteral("make")}));
    workspace->closeTerminal(*terminals().openSessions().first());
    EXPECT_FALSE(workspace->chrome().showTerminal());
    // Absence can't be polled for, so the test waits twice the typing delay, by when a line still
    // scheduled would have been typed.
    QTest::qWait(Workspace::newTerminalTypingDelayMs * 2);
    // Asks across the fakes, because the closed session is no longer in the list to look its
    // emulator up by.
    EXPECT_TRUE(FakeTerminalEmulator::typedAnywhere().isEmpty());
}

TEST_F(WorkspaceTerminalsTest, SigningInTypesClaudeIntoTheResolvedTerminal)
{
    opened(QStringLiteral("a.txt"), "a\n");
    workspace->signInToClaudeCode();
    ASSERT_EQ(terminals().openSessions().size(), 1);
    // Sign-in has to leave its terminal selected, as the session is taken from the selection here
    // and reused below.
    TerminalSession *session = terminals().selectedSession();
    QTRY_COMPARE_WITH_TIMEOUT(fake(session).typed, QStringList({QStringLiteral("claude\n")}), EventWaits::deadlineMs);

    // Shown already: at once, into the same terminal while its shell waits at the prompt.
    workspace->signInToClaudeCode();
    QCoreApplication::processEvents();
    QTRY_COMPARE_WITH_TIMEOUT(fake(session).typed.size(), 2, EventWaits::deadlineMs);
    EXPECT_EQ(terminals().openSessions().size(), 1);
}

// No document is opened here, so the panel has nothing to bind a terminal to and asks instead.
// Toggling must work in that state too.
TEST_F(WorkspaceTerminalsTest, ToggleShowsThenHidesWhileThePanelAsks)
{
    workspace->toggleTerminal();
    EXPECT_TRUE(workspace->chrome().showTerminal());
    EXPECT_TRUE(terminals().isAskingWhatToBindTo());
    workspace->toggleTerminal();
    EXPECT_FALSE(workspace->chrome().showTerminal());

    // Starts from a hidden panel: the first call shows it at full height, the second ends full
    // height but leaves the panel open.
    workspace->toggleTerminalFullHeight();
    EXPECT_TRUE(workspace->chrome().isFullHeight());
    workspace->toggleTerminalFullHeight();
    EXPECT_TRUE(workspace->chrome().showTerminal());
    EXPECT_FALSE(workspace->chrome().terminalMaximized());
}

TEST_F(WorkspaceTerminalsTest, ClosingATerminalFocusesTheNextAndTheLastHidesThePanel)
{
    opened(QStringLiteral("a.txt"), "a\n");
    workspace->newTerminal();
    workspace->newTerminal();
    ASSERT_EQ(terminals().openSessions().size(), 2);
    EXPECT_TRUE(workspace->chrome().showTerminal());
    workspace->closeTerminal(*terminals().selectedSession());
    // One session is left at this point, so the first in the list is the one that must take over
    // the selection.
    EXPECT_EQ(terminals().selectedSession(), terminals().openSessions().first());
    EXPECT_TRUE(workspace->chrome().showTerminal());
    workspace->closeTerminal(*terminals().selectedSession());
    EXPECT_FALSE(workspace->chrome().showTerminal());
}

TEST_F(WorkspaceTerminalsTest, PanesMoveAndFocusInTheirGroup)
{
    EditorDocument *a = opened(QStringLiteral("a.txt"), "a\n");
    TerminalSession *left = terminals().resolveSelection();
    TerminalSession *right = terminals().splitTerminal(*a);
    EXPECT_EQ(terminals().visibleSessions(), QList<TerminalSession *>({left, right}));
    // An offset of -1 moves the pane one place towards the front, turning left, right into right,
    // left.
    workspace->moveTerminalPane(*right, -1);
    EXPECT_EQ(terminals().visibleSessions(), QList<TerminalSession *>({right, left}));
    // Focus follows the new order: from the right session, now in front, the next pane is the left
    // one.
    workspace->focusNextTerminalPane();
    EXPECT_EQ(terminals().selectedSession(), left);
}

// Unpinned terminals close with their document's last tab; pinned ones stay.
TEST_F(WorkspaceTerminalsTest, ATabTakesItsUnpinnedTerminalsAlong)
{
    EditorDocument *a = opened(QStringLiteral("a.txt"), "a\n");
    TerminalSession *pinned = terminals().startDocumentTerminal(*a, false, true);
    TerminalSession *unpinned = terminals().startDocumentTerminal(*a, false, true);
    pinned->setPinnedByUser(true);
    // Fetched while the session is open, since it is gone from the open sessions once the tab
    // closes.
    FakeTerminalEmulator &ended = fake(unpinned);
    ASSERT_TRUE(workspace->closeTab(*a, 0));
    EXPECT_FALSE(ended.running);
    // The whole list is compared, so the unpinned session must be removed and not merely stopped.
    EXPECT_EQ(terminals().openSessions(), QList<TerminalSession *>({pinned}));
    EXPECT_TRUE(fake(pinned).running);
}

} // namespace
