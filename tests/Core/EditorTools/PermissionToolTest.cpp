/*
 * Checks whose permission questions reach the conversation and what comes back. The fixture opens
 * a four-line document and prepares a fake agent program; startAgent() runs it, and its process id
 * then marks questions as the agent's own. Questions enter directly through
 * EditorPermissionTool::request() or over the socket, from the scripted agent or a netcat run by
 * the test. An accepted one waits as the pending approval until answerPending() settles it; the
 * others are denied at once.
 */
#include "Core/EditorTools/EditorPermissionTool.h"

#include "Core/Agent/AgentStream.h"
#include "Core/Agent/WindowAgent.h"
#include "Core/EditorTools/EditorContextServer.h"

#include "Core/EditorTools/EditorToolsFixture.h"
#include "support/EventWaits.h"
#include "support/FakeClaude.h"
#include "support/TestFiles.h"

#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <unistd.h>

namespace PermissionToolTests {

using State = ClaudeConversation::State;

QJsonObject denial(const QString &message) { return {{"behavior", "deny"}, {"message", message}}; }

// The window's own agent, the fake, started by the window with the window's socket.
class PermissionToolTest : public EditorToolsFixture {
protected:
    void SetUp() override
    {
        // The base comes first because the lines below need its workspace. The variable and the
        // program are set before any start, as a child process gets its environment when it is
        // launched.
        EditorToolsFixture::SetUp();
        document = &openFile(writeFile(QStringLiteral("abcd.txt"), QStringLiteral("a\nb\nc\nd\n")));
        fake = std::make_unique<FakeClaude>(pathFor(QStringLiteral("agent")));
        qputenv("FAKE_CLAUDE_LOG", QFile::encodeName(fake->logFolder()));
        workspace->windowAgent().program = fake->program();
    }
    void TearDown() override
    {
        if (workspace->didLoadAgent() && workspace->agent().session().isRunning()) {
            workspace->agent().stop();
            // Stopping takes effect later, so the event loop runs until it is done, before the
            // base's TearDown(). A timeout here does not fail the test.
            static_cast<void>(QTest::qWaitFor([&] { return workspace->agentState() == State::stopped(); },
                                              EventWaits::deadlineMs));
        }
        // Environment variables belong to the whole test process and would otherwise reach the
        // next test.
        qunsetenv("FAKE_CLAUDE_LOG");
        qunsetenv("FAKE_CLAUDE_SCRIPT");
        EditorToolsFixture::TearDown();
    }

    // Writes a script of one line, such as {"user":"ask","steps":[...]}. Call it before
    // startAgent(), for an agent already running does not see a later change to this process's
    // environment.
    void useScript(const QString &user, const QJsonArray &steps)
    {
        writeTestFile(pathFor(QStringLiteral("script.jsonl")),
                      Json::writeCompact(QJsonObject{{"user", user}, {"steps", steps}}) + '\n');
        qputenv("FAKE_CLAUDE_SCRIPT", QFile::encodeName(pathFor(QStringLiteral("script.jsonl"))));
    }
    bool startAgent()
    {
        workspace->toggleClaudeAgent();
        return QTest::qWaitFor([&] { return workspace->agentState() == State::running(); }, EventWaits::deadlineMs);
    }
    // Asks as a client whose process is `caller`; the answer, once it has come.
    std::optional<QJsonObject> ask(const QJsonObject &arguments, pid_t caller)
    {
        // Only for questions answered before request() returns, as refusals are: ask() does not
        // wait, and the callback refers to this local variable.
        std::optional<QJsonObject> answer;
        EditorPermissionTool::request(arguments, caller, *workspace, [&](const QJsonObject &given) {
            EXPECT_FALSE(answer) << "answered twice";
            answer = given;
        });
        return answer;
    }
    // One "tools/call" through a plain `nc -U` of the test's: its reply's text as an object.
    QJsonObject callThroughNc(const QString &tool, const QJsonObject &arguments)
    {
        // This netcat is a child of the test, so it is a process other than the agent's.
        QProcess nc;
        nc.start(QStringLiteral("/usr/bin/nc"), {QStringLiteral("-U"), *workspace->editorContextSocketPath()});
        EXPECT_TRUE(nc.waitForStarted(EventWaits::deadlineMs));
        const QJsonObject request{{"jsonrpc", "2.0"},
                                  {"id", 7},
                                  {"method", "tools/call"},
                                  {"params", QJsonObject{{"name", tool}, {"arguments", arguments}}}};
        nc.write(Json::writeCompact(request) + '\n');
        QByteArray reply;
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                reply += nc.readAllStandardOutput();
                return reply.contains('\n');
            },
            EventWaits::deadlineMs));
        nc.kill();
        nc.waitForFinished();
        // The tool's answer is JSON held as text inside the JSON reply, so it is parsed twice:
        // first the reply, then the text of the first content item in its result.
        const QJsonObject result = QJsonDocument::fromJson(reply).object().value(u"result").toObject();
        return QJsonDocument::fromJson(result.value(u"content").toArray().first().toObject().value(u"text").toString().toUtf8())
            .object();
    }

    EditorDocument *document = nullptr;
    std::unique_ptr<FakeClaude> fake;
};

TEST_F(PermissionToolTest, RefusesAtOnceWhileThePanelsAgentIsNotRunning)
{
    const QJsonObject arguments{{"tool_name", "Edit"}, {"input", QJsonObject{{"file_path", "a"}}}};
    EXPECT_EQ(ask(arguments, ::getpid()), denial(EditorPermissionTool::refusal()));
    EXPECT_FALSE(workspace->didLoadAgent());
}

TEST_F(PermissionToolTest, QueuesTheAgentsQuestionsWithTheirPreview)
{
    ASSERT_TRUE(startAgent());
    // Passing the agent's real process id makes these direct calls count as its own, so they are
    // queued rather than refused.
    const pid_t agent = workspace->agent().session().pid();
    ClaudeConversation &conversation = workspace->agent();
    struct Case {
        const char *name;
        QJsonObject arguments;
        AgentApprovalRequest expected;
        QJsonObject allowed;
    };
    const QJsonObject replace{{"tab", "abcd.txt"}, {"start_line", 3}, {"end_line", 3}, {"text", "C\n"}};
    const QJsonObject bash{{"command", "ls"}, {"path", "/tmp"}};
    const QList<Case> cases = {
        {"an editor tool's edit carries its patch",
         {{"tool_name", "mcp__halvenor__replace_lines"}, {"input", replace}},
         {{}, "mcp__halvenor__replace_lines", AgentStream::summarise(replace), "abcd.txt",
          "@@ -1,4 +1,4 @@\n a\n b\n-c\n+C\n d\n"},
         replace},
        {"another tool names its path and has no patch",
         {{"tool_name", "Bash"}, {"input", bash}},
         {{}, "Bash", AgentStream::summarise(bash), "/tmp", std::nullopt},
         bash},
        {"input that is no object",
         {{"input", "rm -rf"}},
         {{}, "a tool", "", std::nullopt, std::nullopt},
         {}},
    };
    for (const Case &test : cases) {
        std::optional<QJsonObject> answer;
        EditorPermissionTool::request(test.arguments, agent, *workspace, [&](const QJsonObject &given) { answer = given; });
        ASSERT_TRUE(conversation.pendingApproval()) << test.name;
        AgentApprovalRequest shown = *conversation.pendingApproval();
        // The expected rows leave the id empty, so it is blanked before the whole request is
        // compared.
        shown.id = {};
        EXPECT_EQ(shown, test.expected) << test.name << "\n" << shown.patch.value_or("none").toStdString();
        EXPECT_FALSE(answer) << test.name;
        // The callback runs within this call, so the answer can be checked on the next line; the
        // conversation is then free for the next row.
        conversation.answerPending(AgentApprovalDecision::allow());
        EXPECT_EQ(answer, (QJsonObject{{"behavior", "allow"}, {"updatedInput", test.allowed}})) << test.name;
    }
    // A process that is not the agent's own is refused, whoever it is.
    EXPECT_EQ(ask({{"tool_name", "Edit"}}, ::getpid()), denial(EditorPermissionTool::refusal()));
    EXPECT_FALSE(conversation.pendingApproval());
}

TEST_F(PermissionToolTest, OtherToolsAnswerWhileTheAgentsQuestionWaits)
{
    const QJsonObject firstLine{{"tab", "abcd.txt"}, {"start_line", 1}, {"end_line", 1}};
    useScript(QStringLiteral("ask"), {QJsonObject{{"permission", "mcp__halvenor__read_lines"}, {"input", firstLine}}});
    ASSERT_TRUE(startAgent());
    ClaudeConversation &conversation = workspace->agent();
    conversation.setDraft(QStringLiteral("ask"));
    conversation.send();
    ASSERT_TRUE(QTest::qWaitFor([&] { return conversation.pendingApproval().has_value(); }, EventWaits::deadlineMs));
    EXPECT_EQ(conversation.pendingApproval()->toolName, QStringLiteral("mcp__halvenor__read_lines"));

    // The card waits; a read goes on, and a plain client's question is turned away.
    EXPECT_EQ(callThroughNc(QStringLiteral("read_lines"), firstLine).value(u"text").toString(), QStringLiteral("a\n"));
    // Same socket and same kind of client as the read above: the read needs no approval, whereas a
    // question depends on which process asks.
    EXPECT_EQ(callThroughNc(QStringLiteral("request_permission"), {{"tool_name", "Bash"}}),
              denial(EditorPermissionTool::refusal()));
    EXPECT_TRUE(conversation.isBusy());

    conversation.answerPending(AgentApprovalDecision::allow());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !conversation.isBusy(); }, EventWaits::deadlineMs));
    // The tool result keeps its answer as JSON text, where a newline is written as a backslash and
    // an n; hence the escaped backslash in the search.
    bool readTheLine = false;
    for (const AgentMessage &message : conversation.messages())
        for (const AgentBlock &block : message.blocks)
            readTheLine = readTheLine || (block.kind == AgentBlock::Kind::toolResult && block.text.contains(u"a\\n"));
    EXPECT_TRUE(readTheLine);
}

} // namespace PermissionToolTests
