/*
 * Exercises the docked panel for a command-line agent: when it starts a terminal directly, when it
 * asks what the agent should be about, and how it trades the keyboard with an editor. The panel
 * tests arrange documents and folders in the fixture's workspace, show a panel on it and let
 * posted events run. They then compare what the panel shows with the terminal the workspace holds
 * for the agent. The last two tests cover the banner that offers the agent's set-up.
 */
#include "Views/Terminal/CommandLineAgentPanelView.h"

#include "Core/Folders/WindowFolders.h"
#include "Core/Terminals/TerminalWindowFixture.h"
#include "Platform/CommandRegistry.h"
#include "Platform/UserDefaults.h"
#include "Views/Terminal/ClaudeCodeSetupBanner.h"
#include "Views/Terminal/TerminalBindingOptionButton.h"
#include "Views/Terminal/TerminalBindingOptions.h"
#include "Views/Terminal/TerminalHeaderButton.h"
#include "support/EventWaits.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QVBoxLayout>
#include <QPushButton>
#include <QTest>

namespace {

class CommandLineAgentPanelTest : public TerminalWindowTest {
protected:
    // The caller owns the panel and decides when it goes. The exposure check is an EXPECT because
    // gtest's ASSERT macros can only be used in functions that return void.
    std::unique_ptr<CommandLineAgentPanelView> showPanel()
    {
        auto panel = std::make_unique<CommandLineAgentPanelView>(*workspace, CommandLineAgent::claude);
        panel->resize(400, 500);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
        settle();
        return panel;
    }
    // A failed ASSERT leaves only this helper; the calling test records the failure and runs on.
    static void settle() { ASSERT_TRUE(EventWaits::drainPostedEvents()); }
    // Looks the terminal up afresh on every call, so it follows the workspace from no terminal to
    // a running one and back to null.
    TerminalSession *dockTerminal() const { return workspace->commandLineAgentTerminal(CommandLineAgent::claude); }
    QStringList choiceTitles(const CommandLineAgentPanelView &panel) const
    {
        QStringList titles;
        for (TerminalBindingOptionButton *choice : panel.options().choices())
            titles << choice->title();
        return titles;
    }
};

// A document and no folder: the agent starts at once on the document, with its file.
TEST_F(CommandLineAgentPanelTest, ADocumentWithoutAFolderStartsTheAgentAtOnce)
{
    EditorDocument *notes = opened(QStringLiteral("notes.txt"), "n\n");
    std::unique_ptr<CommandLineAgentPanelView> panel = showPanel();
    ASSERT_NE(dockTerminal(), nullptr);
    EXPECT_TRUE(panel->showsTerminal());
    EXPECT_EQ(dockTerminal()->binding(), TerminalBinding::document(notes->id()));
    EXPECT_EQ(panel->terminalName(), QStringLiteral("notes.txt"));
    EXPECT_EQ(fake(dockTerminal()).variable("HALVENOR_FILE"), QFile::encodeName(pathFor(QStringLiteral("notes.txt"))));
    ASSERT_TRUE(dockTerminal()->command());
    EXPECT_TRUE(dockTerminal()->command()->startsWith(QStringLiteral("claude")));
    // The dock's terminal is none of the panel's.
    EXPECT_TRUE(terminals().openSessions().isEmpty());

    // Again: the same terminal, its shell started afresh.
    TerminalSession *session = dockTerminal();
    // The pointer is kept across the restart to tell a relaunch from a replacement: same session,
    // but two launches, one from showing the panel and one from here.
    workspace->terminals().restart(*session);
    EXPECT_EQ(dockTerminal(), session);
    EXPECT_EQ(fake(session).launches.size(), 2);
}

TEST_F(CommandLineAgentPanelTest, TheChooserOffersWhatIsOpenAndStaysWhileAsked)
{
    // With neither a document nor a folder there is nothing to start on, so the panel shows its
    // empty message instead of a terminal.
    std::unique_ptr<CommandLineAgentPanelView> empty = showPanel();
    EXPECT_FALSE(empty->showsTerminal());
    EXPECT_TRUE(empty->options().showsEmptyMessage());
    // The first panel goes before the workspace changes, so the second alone meets the folder and
    // the document.
    empty.reset();

    QDir().mkpath(pathFor(QStringLiteral("p")));
    workspace->folders().setWorkspaceFolders({{QUrl::fromLocalFile(pathFor(QStringLiteral("p"))), std::nullopt}});
    opened(QStringLiteral("a.txt"), "a\n");
    std::unique_ptr<CommandLineAgentPanelView> panel = showPanel();
    EXPECT_FALSE(panel->showsTerminal());
    // The document comes before the folder, and the click on the last choice below relies on that
    // order to pick the folder.
    EXPECT_EQ(choiceTitles(*panel), QStringList({QStringLiteral("a.txt"), QStringLiteral("p")}));
    EXPECT_EQ(panel->options().texts().prompt, QStringLiteral("What should Claude Code be about?"));

    panel->options().choices().last()->click();
    settle();
    ASSERT_TRUE(panel->showsTerminal());
    EXPECT_TRUE(dockTerminal()->binding().isFolder());
    // Taken while the terminal is still the dock's: once the question is asked again,
    // dockTerminal() is null and could not lead here.
    FakeTerminalEmulator &ended = fake(dockTerminal());

    // Asked again: the terminal ends and the chooser stays, also when the tab changes.
    workspace->askWhatCommandLineAgentIsAbout(CommandLineAgent::claude);
    // Checked before any events are drained, so the terminal has to stop within the call itself.
    EXPECT_FALSE(ended.running);
    opened(QStringLiteral("b.txt"), "b\n");
    settle();
    EXPECT_FALSE(panel->showsTerminal());
    EXPECT_EQ(dockTerminal(), nullptr);
}

// The question takes the keyboard when it comes up in the window the user works in: the dock
// shown, or the agent asked to start on something else; Escape gives the keyboard back.
TEST_F(CommandLineAgentPanelTest, TheQuestionTakesTheKeyboardAndEscapeGivesItBack)
{
    QDir().mkpath(pathFor(QStringLiteral("p")));
    workspace->folders().setWorkspaceFolders({{QUrl::fromLocalFile(pathFor(QStringLiteral("p"))), std::nullopt}});
    opened(QStringLiteral("a.txt"), "a\n");
    QWidget window;
    auto *editor = new QLineEdit(&window);
    // The line edit stands in for the editor. Both widgets are children of the window and are
    // deleted with it.
    auto *panel = new CommandLineAgentPanelView(*workspace, CommandLineAgent::claude, &window);
    auto *column = new QVBoxLayout(&window);
    column->addWidget(editor);
    column->addWidget(panel, 1);
    // An explicitly hidden child stays hidden when its parent is shown, so the panel's own show()
    // below is what brings the question up.
    panel->hide();
    window.resize(400, 500);
    window.show();
    QApplication::setActiveWindow(&window);
    // A widget reports focus only in the active window, so the focus checks mean nothing before
    // this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    // Gives the keyboard a known place to return to on Escape.
    editor->setFocus();
    const auto questionHasKeyboard = [&] { return panel->options().hasKeyboard(); };

    panel->show();
    settle();
    EXPECT_TRUE(questionHasKeyboard()) << "the dock shown";
    // Keys go to whichever widget has the focus, not to the panel, so a question that failed to
    // take the keyboard would miss them.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // There are two choices, a.txt and p, so one step down from the first reaches the last.
    EXPECT_EQ(QApplication::focusWidget(), panel->options().choices().last());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(editor->hasFocus());

    // Escape gave up the keyboard but left the choices in place, so one can still be clicked.
    panel->options().choices().first()->click();
    settle();
    ASSERT_TRUE(panel->showsTerminal());
    editor->setFocus();
    workspace->askWhatCommandLineAgentIsAbout(CommandLineAgent::claude);
    settle();
    EXPECT_TRUE(questionHasKeyboard()) << "asked again";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_TRUE(editor->hasFocus());
}

// Declining the offer hides it and is kept for every window.
TEST_F(CommandLineAgentPanelTest, DecliningTheSetUpOfferIsKept)
{
    workspace->setOffersClaudeCodeSetup(true);
    ClaudeCodeSetupBanner banner(*workspace);
    QList<TerminalHeaderButton *> buttons = banner.findChildren<TerminalHeaderButton *>();
    // The banner's single header button is the one that declines; the size check also guards
    // first().
    ASSERT_EQ(buttons.size(), 1);
    buttons.first()->click();
    EXPECT_FALSE(workspace->offersClaudeCodeSetup());
    EXPECT_TRUE(UserDefaults::standard().boolForKey(Workspace::claudeCodeSetupDeclinedKey));
}

// "Set Up…" is the window's set-up command: without one registered it cannot be pressed.
TEST_F(CommandLineAgentPanelTest, TheSetUpButtonRunsTheWindowsCommand)
{
    const auto button = [](const ClaudeCodeSetupBanner &banner) {
        return banner.findChild<QPushButton *>(QStringLiteral("claudeCodeSetUpButton"));
    };
    // The registry is shared by the whole process, so the command may already be there; the
    // disabled button can be observed only when it is not.
    if (!CommandRegistry::shared().find(ClaudeCodeSetupBanner::setUpCommand)) {
        const ClaudeCodeSetupBanner unregistered(*workspace);
        ASSERT_NE(button(unregistered), nullptr);
        EXPECT_FALSE(button(unregistered)->isEnabled());
    }
    // Registered as the application registers it; the question is cancelled, so nothing is written.
    CommandRegistry::shared().add(Command::on<Workspace>(ClaudeCodeSetupBanner::setUpCommand, QStringLiteral("Set Up"), {},
                                                         [](Workspace &window) { window.setUpClaudeCodeIntegration(); }));
    // The parent folder exists before the click, so the check for hooks below concerns that entry
    // alone.
    QDir().mkpath(home() + QStringLiteral("/.claude"));
    workspace->setOffersClaudeCodeSetup(true);
    const ClaudeCodeSetupBanner banner(*workspace);
    ASSERT_TRUE(button(banner)->isEnabled());
    button(banner)->click();
    ASSERT_EQ(alerts.shown.size(), 1);
    EXPECT_EQ(alerts.shown.first().messageText, QStringLiteral("Let Claude Code see what you are editing?"));
    EXPECT_FALSE(QFileInfo::exists(home() + QStringLiteral("/.claude/hooks")));
    // Cancelling the question is not declining the offer, which stays up.
    EXPECT_TRUE(workspace->offersClaudeCodeSetup());
}

} // namespace
