/*
 * Tests how a window runs its agent: what the process is started with, which file changes are
 * noted for it, and what is kept for each window. The fixture sets the fake agent as the window's
 * program and its log folder in the environment, and tests start and stop it through the same
 * toggle the window offers. Some tests make a second window to show that the two share neither
 * conversation nor stored data.
 */
#include "Core/Agent/WindowAgent.h"

#include "Core/Agent/AgentTranscriptStore.h"
#include "Core/Agent/AgentTriggers.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/WindowChrome.h"

#include "Core/EditorTools/EditorToolsFixture.h"
#include "support/EventWaits.h"
#include "support/FakeClaude.h"

#include <QJsonDocument>
#include <QTimer>

#include <gtest/gtest.h>

namespace WindowAgentTests {

using State = ClaudeConversation::State;
using Writer = Workspace::ExternalWriter;

// A window whose agent is the fake; its transcripts go to the data folder of the test's home.
class WindowAgentTest : public EditorToolsFixture {
protected:
    void SetUp() override
    {
        EditorToolsFixture::SetUp();
        fake = std::make_unique<FakeClaude>(pathFor(QStringLiteral("agent")));
        qputenv("FAKE_CLAUDE_LOG", QFile::encodeName(fake->logFolder()));
        workspace->windowAgent().program = fake->program();
    }
    void TearDown() override
    {
        // Both windows are told to shut down before either is waited for, so their agents end side
        // by side. The second window is null in tests that make none.
        for (Workspace *window : {workspace.get(), other.get()})
            if (window)
                window->windowAgent().shutDown();
        for (Workspace *window : {workspace.get(), other.get()})
            if (window && window->didLoadAgent())
                static_cast<void>(QTest::qWaitFor([&] { return !window->agent().session().isRunning(); },
                                                  EventWaits::deadlineMs));
        // The second window was made with the bookmarks and library of the base class, so it goes
        // before the base class cleans up.
        other.reset();
        qunsetenv("FAKE_CLAUDE_LOG");
        EditorToolsFixture::TearDown();
    }
    bool toggleAndAwait(Workspace &window, const State &state)
    {
        // The same call starts and stops the agent; `state` says which of the two the caller
        // expects.
        window.toggleClaudeAgent();
        return QTest::qWaitFor([&] { return window.agentState() == state; }, EventWaits::deadlineMs);
    }
    QJsonObject loggedEnvironment() const { return QJsonDocument::fromJson(fake->logged(u"env.json"_qs)).object(); }
    bool awaitLog() const
    {
        // A running state does not yet mean that the fake has written its log, so tests wait here
        // before they read it.
        return QTest::qWaitFor([&] { return !fake->logged(u"cwd"_qs).isEmpty(); }, EventWaits::deadlineMs);
    }

    std::unique_ptr<FakeClaude> fake;
    std::unique_ptr<Workspace> other;
};

TEST_F(WindowAgentTest, WithToolsOffAndNoFolderStartsInTheHomeFolderWithoutASocket)
{
    // With the tools off there is no server to reach, so both the socket variable and the
    // configuration argument must be absent.
    workspace->setEditorToolsEnabled(false);
    ASSERT_TRUE(toggleAndAwait(*workspace, State::running()));
    ASSERT_TRUE(awaitLog());
    EXPECT_EQ(QString::fromUtf8(fake->logged(u"cwd"_qs)), QDir::cleanPath(home()));
    EXPECT_FALSE(loggedEnvironment().contains(u"HALVENOR_MCP_SOCKET"));
    EXPECT_FALSE(fake->logged(u"argv.json"_qs).contains("--mcp-config"));
    // Starting the agent also brings its panel into view in the right dock.
    EXPECT_EQ(workspace->rightPanel(), SidebarPanel::agent());
    EXPECT_TRUE(workspace->chrome().showRightDock());
    ASSERT_TRUE(toggleAndAwait(*workspace, State::stopped()));
}

TEST_F(WindowAgentTest, TheTerminalAndTheAgentShareOneRereadTimer)
{
    // Set before the start: with this trust the running agent is entered among the window's
    // external writers.
    AppSettings::shared().setAgentTrust(AgentTrust::inherited);
    ASSERT_TRUE(toggleAndAwait(*workspace, State::running()));
    EXPECT_TRUE(workspace->externalWriters.contains(Writer::agent));
    // The pointer is kept to show that the same timer goes on, not a new one in its place.
    QTimer *const timer = workspace->externalChangeTimer;
    ASSERT_NE(timer, nullptr);
    // The terminal joins before the agent leaves, so the set of writers is never empty in between.
    // The timer goes away when the last writer does.
    workspace->noteExternalWriter(Writer::terminal, true);
    ASSERT_TRUE(toggleAndAwait(*workspace, State::stopped()));
    EXPECT_EQ(workspace->externalChangeTimer, timer);
    EXPECT_FALSE(workspace->externalWriters.contains(Writer::agent));
    workspace->noteExternalWriter(Writer::terminal, false);
    EXPECT_EQ(workspace->externalChangeTimer, nullptr);
}

TEST_F(WindowAgentTest, NotesTheUsersSavesButNotTheAgentsOwn)
{
    EditorDocument &document = openFile(writeFile(QStringLiteral("notes.txt"), QStringLiteral("one\n")));
    // The fingerprint holds document ids in upper case and without braces, and the text has to
    // match exactly.
    const QString id = document.id().toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(WindowAgent::fingerprint(*workspace), id + u'|' + id + u":4:0");

    AgentTriggers &triggers = workspace->agent().triggers();
    triggers.setOnSave(true);
    // Before the agent runs nothing is noted.
    ASSERT_TRUE(workspace->save(&document));
    EXPECT_FALSE(triggers.queue().pending);
    ASSERT_TRUE(toggleAndAwait(*workspace, State::running()));
    // The flag marks a save as the agent's own, which must not be reported back to it. It is
    // cleared again before the save that stands for the user's.
    workspace->isRunningAgentTool = true;
    ASSERT_TRUE(workspace->save(&document));
    workspace->isRunningAgentTool = false;
    EXPECT_FALSE(triggers.queue().pending);
    ASSERT_TRUE(workspace->save(&document));
    // An assertion, because the next line reads the pending entry and there must be one.
    ASSERT_TRUE(triggers.queue().pending);
    EXPECT_EQ(triggers.queue().pending->files, QStringList{"notes.txt"});
}

TEST_F(WindowAgentTest, TwoWindowsHaveTwoConversations)
{
    // The second window shares bookmarks and library but has a scope and a backup folder of its
    // own.
    other = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups-2")), WindowScope::unique());
    other->windowAgent().program = fake->program();
    ClaudeConversation &first = workspace->agent();
    ClaudeConversation &second = other->agent();
    EXPECT_NE(&first, &second);
    EXPECT_NE(first.store().filePath(first.scope()), second.store().filePath(second.scope()));
    EXPECT_NE(workspace->editorContextSocketPath(), other->editorContextSocketPath());
    // Starting one agent leaves the other window's stopped.
    ASSERT_TRUE(toggleAndAwait(*other, State::running()));
    EXPECT_EQ(workspace->agentState(), State::stopped());
}

TEST_F(WindowAgentTest, ForgettingAWindowRemovesItsKeysAndTranscript)
{
    other = makeTestWorkspace(*bookmarks, library, pathFor(QStringLiteral("backups-2")), WindowScope::unique());
    ClaudeConversation &conversation = other->agent();
    // A trigger and a model choice are changed so that there are keys and a transcript file to
    // remove.
    conversation.triggers().setOnOpen(true);
    conversation.apply(AgentModelChoice{QStringLiteral("opus"), std::nullopt});
    const QString file = conversation.store().filePath(other->scope());
    // The store writes in the background, so the file is looked for only after the wait.
    conversation.store().waitForWrites();
    ASSERT_TRUE(QFile::exists(file));
    // That every key is there beforehand is asserted, since its absence afterwards would otherwise
    // prove nothing.
    for (const QString &key : AgentTriggers::baseKeys())
        ASSERT_TRUE(UserDefaults::standard().object(other->scope().key(key)).isValid()) << key.toStdString();

    other->discardPersistedSession();
    // Waits again, so that the check sees the file's final state and not one with work
    // outstanding.
    conversation.store().waitForWrites();
    EXPECT_FALSE(QFile::exists(file));
    for (const QString &key : AgentTriggers::baseKeys())
        EXPECT_FALSE(UserDefaults::standard().object(other->scope().key(key)).isValid()) << key.toStdString();
}

} // namespace WindowAgentTests
