#include "TerminalEndToEndFixture.h"

#include "Core/Agent/AgentStream.h"
#include "Core/EditorTools/EditorContextTools.h"
#include "Platform/Json.h"
#include "support/FakeClaude.h"

#include <QJsonArray>

namespace FakeClaudeEndToEndTests {

using namespace ChildProcesses;

class FakeClaudeEndToEndTest : public TerminalEndToEndFixture {};

// A new user's first try: a file with an unsaved edit, its terminal shown from the menu, and the
// agent started as the panel starts it, on the socket the window gave the terminal's shell.
TEST_F(FakeClaudeEndToEndTest, TheAgentReadsTheUnsavedBufferThroughTheWindowsSocket)
{
    const QString file = writeFile(QStringLiteral("abcd.txt"), "a\nb\nc\nd\n");
    launchWithShell({file});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^abcd\\.txt .*Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString() << shownTitles();
    ASSERT_TRUE(waitUntilPainted(*window));
    typeInto(*window, {QStringLiteral("zz")});

    // Terminal ▸ Show Terminal, by its mnemonics.
    const qsizetype windows = visibleWindows().size();
    typeInto(*window, {QStringLiteral("alt+t")});
    ASSERT_TRUE(waitForMoreWindowsThan(windows)) << "the menu opens";
    press({QStringLiteral("h")});
    std::optional<ProcessInfo> shell;
    ASSERT_TRUE(waitUntil([&] { return (shell = loginShell()).has_value(); })) << first.readAllStandardError().toStdString();
    const QString socket = QFile::decodeName(shell->environment.value("HALVENOR_MCP_SOCKET"));
    ASSERT_FALSE(socket.isEmpty());
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("fake-claude-terminal-shown"));
    EXPECT_EQ(contents(file), "a\nb\nc\nd\n") << "the edit is not saved";

    FakeClaude agent(pathFor(QStringLiteral("agent")));
    writeTestFile(pathFor(QStringLiteral("script.jsonl")), R"({"user":"*","steps":[{"tool":"active_buffer"}]})"
                                                           "\n");
    ASSERT_TRUE(agent.start(AgentStream::arguments(socket, std::nullopt, {}, AgentTrust::readOnly), work(),
                            {{QStringLiteral("FAKE_CLAUDE_SCRIPT"), pathFor(QStringLiteral("script.jsonl"))}}));
    ASSERT_TRUE(agent.send(AgentStream::userMessage(QStringLiteral("What is in the file?"))));
    ASSERT_TRUE(agent.waitForType(QStringLiteral("result"))) << agent.standardError().toStdString();

    const QJsonArray tools = Json::parseObject(agent.lines().first())->value(u"tools").toArray();
    qsizetype editorTools = 0;
    for (const QJsonValue &tool : tools)
        editorTools += tool.toString().startsWith(QLatin1String(EditorContextTools::permissionRulePrefix));
    EXPECT_EQ(editorTools, 14);
    QStringList results;
    for (const QByteArray &line : agent.lines())
        if (const AgentEvent event = AgentStream::event(line); event.is<AgentEvent::ToolResult>())
            results << event.as<AgentEvent::ToolResult>()->text;
    ASSERT_EQ(results.size(), 1);
    const std::expected<QJsonObject, JsonError> buffer = Json::parseObject(results.first().toUtf8());
    ASSERT_TRUE(buffer) << results.first().toStdString();
    EXPECT_EQ(buffer->value(u"text").toString(), QStringLiteral("zza\nb\nc\nd\n"));

    agent.closeInput();
    ASSERT_TRUE(agent.waitForEnd());
    EXPECT_EQ(agent.process.exitCode(), 0) << agent.standardError().toStdString();
}

} // namespace FakeClaudeEndToEndTests
