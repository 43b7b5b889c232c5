/*
 * Chooses items of the Terminal menu in a test window and checks that their titles, enabled states
 * and effects follow the window's terminals. A fake emulator takes the place of the real one and
 * records launches, resets and typed text, which tells a test what a command did to a session. The
 * tests act through the menu by title path, then read the result from the terminal controller and
 * the window's chrome. The last two tests cover the editor tools switch and the Claude Code
 * set-up, whose outcomes are a server's socket and files on disk.
 */
#include "App/MenuTest.h"

#include "Core/Agent/ClaudeCodeIntegration.h"
#include "Core/EditorTools/EditorContextServer.h"
#include "Core/Terminals/FakeTerminalEmulator.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Window/WindowChrome.h"
#include "Views/Terminal/ClaudeCodeSetupBanner.h"

#include <QDir>
#include <QPushButton>
#include <QThreadPool>

namespace {

class TerminalMenuTest : public MenuTest {
protected:
    void SetUp() override
    {
        // The fake goes in before the base set-up and comes out after the base tear-down, so
        // sessions made or destroyed inside either of them still meet it.
        FakeTerminalEmulator::install();
        MenuTest::SetUp();
    }
    void TearDown() override
    {
        MenuTest::TearDown();
        FakeTerminalEmulator::uninstall();
    }

    TerminalController &terminals() const { return workspace().terminals(); }
    static FakeTerminalEmulator &fake(const TerminalSession *session)
    {
        return FakeTerminalEmulator::of(session->emulator());
    }
    // The item is looked up by the very title the caller expects, so after a state change the
    // caller has to pass the new title, not the old one.
    QString title(const QString &item) const { return plain(require({"Terminal", item}).text()); }
};

TEST_F(TerminalMenuTest, ANewWindowOffersOnlyWhatItCanDo)
{
    // With no terminal open yet, the items that act on an existing one are disabled.
    for (const char *item : {"Split Terminal", "Focus Next Terminal", "Hide Terminal List", "Restart Shell",
                             "Clear Terminal", "Pin Terminal to Keep It Open", "Close This Terminal",
                             "Reveal Working Directory in File Manager", "Focus Terminal"}) {
        SCOPED_TRACE(item);
        EXPECT_FALSE(isEnabled({"Terminal", QString::fromLatin1(item)}));
    }
    for (const char *item : {"New Terminal", "Show Terminal", "Terminal at Full Height", "Bigger Terminal Text"})
        EXPECT_TRUE(isEnabled({"Terminal", QString::fromLatin1(item)})) << item;
    // No proxy program is installed here; the title still follows the state.
    EXPECT_FALSE(isEnabled({"Terminal", "Start Model Proxy"}));

    // Showing the panel is enough to start a terminal, which is what enables "Focus Terminal" just
    // below.
    choose({"Terminal", "Show Terminal"});
    EXPECT_TRUE(workspace().chrome().showTerminal());
    EXPECT_TRUE(isEnabled({"Terminal", "Focus Terminal"}));
    EXPECT_EQ(title(QStringLiteral("Hide Terminal")), QStringLiteral("Hide Terminal"));
    // The window's untitled document has its terminal now, and focusing finds the same one.
    ASSERT_EQ(terminals().openSessions().size(), 1);
    choose({"Terminal", "Focus Terminal"});
    // Still one session: focusing must not start a second terminal beside the one that showing the
    // panel made.
    EXPECT_EQ(terminals().openSessions().size(), 1);
}

TEST_F(TerminalMenuTest, NewTerminalStartsOneForTheFileAndTheItemsFollowIt)
{
    openFile(QStringLiteral("a.txt"), "a\n");
    choose({"Terminal", "New Terminal"});
    ASSERT_EQ(terminals().openSessions().size(), 1);
    TerminalSession *session = terminals().selectedSession();
    ASSERT_NE(session, nullptr);
    EXPECT_TRUE(workspace().chrome().showTerminal());
    for (const char *item : {"Split Terminal", "Restart Shell", "Clear Terminal", "Close This Terminal"})
        EXPECT_TRUE(isEnabled({"Terminal", QString::fromLatin1(item)})) << item;

    choose({"Terminal", "Restart Shell"});
    // One launch comes from "New Terminal" and one from the restart. Both are recorded under the
    // same session pointer, so a restart keeps the session and replaces only its shell.
    EXPECT_EQ(fake(session).launches.size(), 2);

    choose({"Terminal", "Clear Terminal"});
    EXPECT_EQ(fake(session).resets, 2);
    // A running shell is also sent a form feed, the character Ctrl+L types. It is the sole entry,
    // so neither the start nor the restart typed anything.
    EXPECT_EQ(fake(session).typed, QStringList({QStringLiteral("\f")}));
    // A shell that ended only has its screen emptied.
    session->terminate();
    choose({"Terminal", "Clear Terminal"});
    // Resets go from 2 to 3 while the typed count stays at 1: the screen was emptied, but no form
    // feed went to the ended shell.
    EXPECT_EQ(fake(session).resets, 3);
    EXPECT_EQ(fake(session).typed.size(), 1);

    // Closing the last terminal also hides the panel, so no empty panel stays behind.
    choose({"Terminal", "Close This Terminal"});
    EXPECT_TRUE(terminals().openSessions().isEmpty());
    EXPECT_FALSE(workspace().chrome().showTerminal());
}

// Pinning follows the document: every terminal of it, and none of another's.
TEST_F(TerminalMenuTest, PinningCoversEveryTerminalOfTheDocumentOnly)
{
    EditorDocument *a = openFile(QStringLiteral("a.txt"), "a\n");
    EditorDocument *b = openFile(QStringLiteral("b.txt"), "b\n");
    // b.txt was opened last, yet the pin is expected to land on a.txt, whose terminals are started
    // after this one.
    TerminalSession *other = terminals().startDocumentTerminal(*b, false, true);
    TerminalSession *first = terminals().startDocumentTerminal(*a, false, true);
    TerminalSession *second = terminals().startDocumentTerminal(*a, false, true);
    choose({"Terminal", "Pin Terminal to Keep It Open"});
    EXPECT_TRUE(first->isPinnedByUser());
    EXPECT_TRUE(second->isPinnedByUser());
    EXPECT_FALSE(other->isPinnedByUser());
    // The same item now carries the opposite title, and it is chosen by that title to undo the
    // pin.
    EXPECT_EQ(title(QStringLiteral("Unpin Terminal from This Tab")), QStringLiteral("Unpin Terminal from This Tab"));
    choose({"Terminal", "Unpin Terminal from This Tab"});
    EXPECT_FALSE(first->isPinnedByUser());
    EXPECT_FALSE(second->isPinnedByUser());

    // A folder terminal counts as pinned and cannot be unpinned.
    const QUrl folder = QUrl::fromLocalFile(pathFor(QStringLiteral(".")));
    workspace().folders().setWorkspaceFolders({{folder, std::nullopt}});
    // Nobody pinned this terminal, yet the item is looked up as "Unpin", because a folder terminal
    // already reads as pinned.
    terminals().startFolderTerminal({folder, std::nullopt}, true);
    EXPECT_FALSE(isEnabled({"Terminal", "Unpin Terminal from This Tab"}));
}

TEST_F(TerminalMenuTest, TheListItemNeedsTwoTerminals)
{
    EditorDocument *a = openFile(QStringLiteral("a.txt"), "a\n");
    terminals().startDocumentTerminal(*a, false, true);
    // One terminal leaves nothing to list. The second one started below enables the item without
    // any other change.
    EXPECT_FALSE(isEnabled({"Terminal", "Hide Terminal List"}));
    terminals().startDocumentTerminal(*a, false, true);
    EXPECT_TRUE(isEnabled({"Terminal", "Hide Terminal List"}));
    choose({"Terminal", "Hide Terminal List"});
    EXPECT_FALSE(workspace().chrome().showTerminalList());
    EXPECT_EQ(title(QStringLiteral("Show Terminal List")), QStringLiteral("Show Terminal List"));
}

// The switch shows the window's own editor tools and turns their server off and on.
TEST_F(TerminalMenuTest, TheEditorToolsSwitchFollowsTheWindow)
{
    const QStringList item{QStringLiteral("Terminal"), QStringLiteral("Editor Tools for Agents (MCP)")};
    EXPECT_TRUE(require(item).isCheckable());
    EXPECT_TRUE(isChecked(item));
    // The path is kept to compare with the one after the switch is turned on again. It must exist
    // here, or that comparison would hold between two empty values and prove nothing.
    const std::optional<QString> path = workspace().editorContextSocketPath();
    ASSERT_TRUE(path);

    choose(item);
    EXPECT_FALSE(workspace().editorToolsEnabled());
    EXPECT_EQ(workspace().editorContext().socketPath(), std::nullopt);
    EXPECT_FALSE(isChecked(item));

    choose(item);
    EXPECT_TRUE(workspace().editorToolsEnabled());
    // Switching back on brings the server up at the same socket path as before, so the path stays
    // good across an off and on.
    EXPECT_EQ(workspace().editorContext().socketPath(), path);
    EXPECT_TRUE(isChecked(item));
}

// The menu's set-up writes into the test's home; the banner's button is the same command, and
// the banner goes once the integration is there.
TEST_F(TerminalMenuTest, TheSetUpRunsFromTheMenuAndFromTheBanner)
{
    const QString folder = ClaudeCodeIntegration::defaultFolder();
    // This stops the test before it creates or writes anything, should the default folder lie
    // outside the test's home.
    ASSERT_TRUE(folder.startsWith(home()));
    ASSERT_TRUE(QDir().mkpath(folder));
    // "Set Up", then "OK".
    workspace().setAlertPresenter(&alerts);
    openFile(QStringLiteral("a.txt"), "a\n");
    choose({"Terminal", "New Terminal"});
    // The offer arrives some time after the terminal starts, and the banner's visibility is
    // awaited separately below, so both waits keep the event loop running until a deadline.
    ASSERT_TRUE(QTest::qWaitFor([this] { return workspace().offersClaudeCodeSetup(); }, EventWaits::deadlineMs));
    auto *banner = window->findChild<ClaudeCodeSetupBanner *>();
    ASSERT_NE(banner, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([banner] { return banner->isVisible(); }, EventWaits::deadlineMs));
    auto *button = banner->findChild<QPushButton *>(QStringLiteral("claudeCodeSetUpButton"));
    ASSERT_NE(button, nullptr);
    EXPECT_TRUE(button->isEnabled());
    button->click();
    // The files are in place as soon as the click returns, with no wait. The offer is withdrawn
    // later, which is why the next line waits.
    EXPECT_TRUE(ClaudeCodeIntegration::isInstalled(folder));
    ASSERT_TRUE(QTest::qWaitFor([this] { return !workspace().offersClaudeCodeSetup(); }, EventWaits::deadlineMs));

    // Removing the bridge script makes the menu's run start from an incomplete installation
    // instead of finding what the banner's run left.
    QFile::remove(ClaudeCodeIntegration::bridgeScriptPath(folder));
    EXPECT_TRUE(isEnabled({"Terminal", "Set Up Claude Code Integration…"}));
    choose({"Terminal", "Set Up Claude Code Integration…"});
    EXPECT_TRUE(ClaudeCodeIntegration::isInstalled(folder));
    // Waits without a time limit for tasks on the shared thread pool, so that none outlives this
    // test's window and home folder.
    QThreadPool::globalInstance()->waitForDone();
}

} // namespace
