/*
 * Tests the fake agent itself, so that tests relying on it can trust its manner of answering. The
 * fixture opens a four-line file in a window, serves its editor tools on a socket and starts the
 * fake with arguments made by AgentStream. A test sends messages, collects the output lines of
 * each turn, and compares them after AgentStream has parsed them and AgentEventText has put them
 * into words. What the process received and how it ended is read from its log files. Most tests
 * close with `finish`, which also checks for an orderly exit.
 */
#include "Core/Agent/AgentStream.h"
#include "Core/EditorTools/EditorContextServer.h"

#include "AgentEventText.h"
#include "Core/EditorTools/EditorToolsFixture.h"
#include "support/FakeClaude.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <csignal>

namespace FakeClaudeTests {

// Bytes that are no JSON object give an empty object, so a later lookup fails an expectation and
// does not crash.
QJsonObject objectOf(const QByteArray &line)
{
    return QJsonDocument::fromJson(line).object();
}

// A line of the fake's script: the message it answers and the steps it then takes. Lines can be
// joined to script several turns.
QByteArray scriptLine(const QString &user, const QJsonArray &steps)
{
    return Json::writeCompact(QJsonObject{{"user", user}, {"steps", steps}}) + '\n';
}

// The process ids of `pid`'s children.
QList<qint64> childrenOf(qint64 pid)
{
    QList<qint64> children;
    // The kernel gives the ids on one line with spaces between and after them, hence the check for
    // empty pieces. The single `arg` fills both places of %1, which names the process and its main
    // thread.
    for (const QByteArray &child : readTestFile(QStringLiteral("/proc/%1/task/%1/children").arg(pid)).split(' '))
        if (!child.trimmed().isEmpty())
            children << child.trimmed().toLongLong();
    return children;
}

// The fake agent against a real editor-tools server of a window holding one file, whose
// permission tool answers as the test says.
class FakeClaudeTest : public EditorToolsFixture {
protected:
    void SetUp() override
    {
        EditorToolsFixture::SetUp();
        ASSERT_TRUE(QFileInfo(FakeClaude::node()).isExecutable()) << "Node.js is missing: run scripts/install-deps";
        ASSERT_TRUE(QFileInfo::exists(QStringLiteral(HALVENOR_SOURCE_DIR
                                                     "/tests/mcp-client/node_modules/@modelcontextprotocol/sdk/package.json")))
            << "the MCP SDK client is missing: run scripts/install-deps";
        openFile(writeFile(QStringLiteral("abcd.txt"), QStringLiteral("a\nb\nc\nd\n")));
        EditorContextTools::Routes bodies = EditorContextTools::routes();
        // Inserting replaces a route of the same name. The function records the question and reads
        // `decision` at the moment of the call, so a test can change the answer between two turns
        // of the same agent.
        bodies.insert(QStringLiteral("request_permission"), [this](const QJsonObject &arguments, Workspace &) {
            asked.append(arguments);
            return std::expected<QJsonObject, EditorContextTools::Failure>(decision);
        });
        server = std::make_unique<EditorContextServer>(*workspace, bodies);
        const auto path = server->start();
        ASSERT_TRUE(path) << path.error().message().toStdString();
        socket = *path;
    }
    void TearDown() override
    {
        // The agent goes before the server it talks to, and the server before the window it was
        // made for, which the base class takes down.
        agent.reset();
        server.reset();
        EditorToolsFixture::TearDown();
    }

    // Starts the fake as the panel would start the agent; `script` becomes its FAKE_CLAUDE_SCRIPT.
    void start(const QStringList &arguments, const QByteArray &script = {}, const QHash<QString, QString> &environment = {})
    {
        // Replaces an agent started earlier in the same test, so one test can run several in turn.
        agent = std::make_unique<FakeClaude>(pathFor(QStringLiteral("agent")));
        QHash<QString, QString> variables = environment;
        if (!script.isEmpty()) {
            writeTestFile(pathFor(QStringLiteral("script.jsonl")), script);
            variables.insert(QStringLiteral("FAKE_CLAUDE_SCRIPT"), pathFor(QStringLiteral("script.jsonl")));
        }
        ASSERT_TRUE(agent->start(arguments, root(), variables));
    }
    QStringList readOnlyArguments(const std::optional<QString> &resuming = std::nullopt, const AgentModelChoice &choice = {})
    {
        return AgentStream::arguments(socket, resuming, choice, AgentTrust::readOnly);
    }
    // Sends one user message and waits for the result line that ends its turn; the lines of the turn.
    QList<QByteArray> turn(const QString &text)
    {
        // The number of lines so far marks where this turn begins. Without it the wait would be
        // satisfied by the result line of an earlier turn.
        const qsizetype before = agent->lines().size();
        // Expectations, not assertions: a fatal assertion of GoogleTest can stand only in a
        // function returning void.
        EXPECT_TRUE(agent->send(AgentStream::userMessage(text)));
        EXPECT_TRUE(agent->waitForType(QStringLiteral("result"), before)) << agent->standardError().toStdString();
        return agent->lines().mid(before);
    }
    static QStringList described(const QList<QByteArray> &lines)
    {
        QStringList events;
        // The lines pass through the program's own parser, so these tests also show that it
        // understands what the fake writes.
        for (const QByteArray &line : lines)
            events << AgentEventText::describe(AgentStream::event(line));
        return events;
    }
    // Ends its input and expects it to end as it should.
    void finish()
    {
        // The end of its input is what tells the agent to leave. Its exit is then checked twice,
        // as the parent process sees it and as the fake logged it.
        agent->closeInput();
        ASSERT_TRUE(agent->waitForEnd());
        EXPECT_EQ(agent->process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(agent->process.exitCode(), 0) << agent->standardError().toStdString();
        EXPECT_EQ(agent->logged(QStringLiteral("exit")), "0");
    }

    std::unique_ptr<EditorContextServer> server;
    QString socket;
    // The arguments of each permission question, in the order asked.
    QList<QJsonObject> asked;
    // What the permission tool answers; a test that sets nothing allows the call.
    QJsonObject decision{{"behavior", "allow"}};
    std::unique_ptr<FakeClaude> agent;
};

TEST_F(FakeClaudeTest, LogsItsStartAndAnswersAsTheAgentDoes)
{
    const QStringList arguments = readOnlyArguments(QStringLiteral("sess-9"), {QStringLiteral("opus"), std::nullopt});
    start(arguments, {}, {{QStringLiteral("HALVENOR_MCP_SOCKET"), socket}});
    // The emoji takes two UTF-16 units and four UTF-8 bytes, and the newline must be escaped to
    // stay within one line of input. Both have to survive the way there and back.
    const QList<QByteArray> first = turn(QStringLiteral("hi \U0001F600\nthere"));
    ASSERT_FALSE(first.isEmpty());

    // The record of its start: arguments, environment, folder and its input as received.
    EXPECT_EQ(Json::parse(agent->logged(QStringLiteral("argv.json"))), QJsonValue(QJsonArray::fromStringList(arguments)));
    EXPECT_EQ(objectOf(agent->logged(QStringLiteral("env.json"))).value(u"HALVENOR_MCP_SOCKET").toString(), socket);
    EXPECT_EQ(agent->logged(QStringLiteral("cwd")), QFile::encodeName(root()));
    // Compared byte for byte with what was sent, line end included.
    EXPECT_EQ(agent->logged(QStringLiteral("stdin.jsonl")), AgentStream::userMessage(QStringLiteral("hi \U0001F600\nthere")));

    // Its editor tools are the window's, reached through nc as its own child.
    QStringList tools = AgentStream::readOnlyTools;
    // The list is built in the order the fake reports it: the agent's read-only tools first, then
    // those of the window's server under its prefix.
    for (const EditorContextTools::Tool &tool : EditorContextTools::catalogue())
        tools << QStringLiteral("mcp__halvenor__") + tool.name;
    // The session resumed and the model chosen in the arguments come back in the first event.
    EXPECT_EQ(AgentStream::event(first.first()), (AgentEvent{AgentEvent::Ready{"sess-9", "opus", tools}}));
    const QJsonObject init = objectOf(first.first());
    EXPECT_EQ(init.value(u"mcp_servers"), QJsonValue(QJsonArray{QJsonObject{{"name", "halvenor"}, {"status", "connected"}}}));
    EXPECT_EQ(init.value(u"permissionMode").toString(), QStringLiteral("manual"));
    EXPECT_EQ(init.value(u"cwd").toString(), root());
    bool ncIsItsChild = false;
    // The kernel separates the arguments in `cmdline` by zero bytes, so the length is given
    // outright: 11 for the path, 1 for the zero byte and 2 for "-U" make 14. Without it the text
    // would end at the zero byte and the option would go unchecked.
    for (qint64 child : childrenOf(agent->process.processId()))
        ncIsItsChild |= readTestFile(QStringLiteral("/proc/%1/cmdline").arg(child)).startsWith(QByteArray("/usr/bin/nc\0-U", 14));
    EXPECT_TRUE(ncIsItsChild);
    EXPECT_TRUE(agent->logged(QStringLiteral("mcp.jsonl")).contains(R"("method":"tools/list")"));

    // The reply streams, settles once, and the result carries the running total.
    for (const QByteArray &line : first) {
        // The three envelope keys must be on each line of the turn, even where a value may be
        // null.
        const QJsonObject object = objectOf(line);
        for (const char *key : {"uuid", "session_id", "parent_tool_use_id"})
            EXPECT_TRUE(object.contains(QLatin1String(key))) << key << " in " << line.toStdString();
        EXPECT_EQ(object.value(u"session_id").toString(), QStringLiteral("sess-9"));
    }
    const QStringList events = described(first);
    // The first event is the ready event checked above, so the reply begins at index 1.
    EXPECT_EQ(events.mid(1, 2), (QStringList{"messageStarted(msg_1)", "blockStarted(0, thinking)"}));
    EXPECT_TRUE(events.contains(QStringLiteral("blockStarted(1, text)")));
    QString streamed;
    for (const QByteArray &line : first) {
        const AgentEvent event = AgentStream::event(line);
        // Block 0 is the thinking and block 1 the text, so the pieces of index 1 alone, joined in
        // order, must give the message back.
        if (const auto *delta = event.as<AgentEvent::BlockDelta>(); delta && delta->index == 1)
            streamed += delta->text;
    }
    EXPECT_EQ(streamed, QStringLiteral("hi \U0001F600\nthere"));
    // Streaming and settling report the same reply; a second settled event would make a reader
    // show it twice.
    EXPECT_EQ(events.filter(QStringLiteral("assistantSettled(msg_1, [thinking ")).size(), 1);
    EXPECT_TRUE(events.last().startsWith(QStringLiteral("turnFinished(0.25, "))) << events.last().toStdString();

    // The cost is a running total, not that of the turn: 0.25 after the first turn, 0.5 after the
    // second, and still 0.5 after the model change below.
    EXPECT_TRUE(described(turn(QStringLiteral("again"))).last().startsWith(QStringLiteral("turnFinished(0.5, ")));
    // A model change is a turn of its own, ended by a result alone.
    const QList<QByteArray> change = turn(QStringLiteral("/model haiku"));
    ASSERT_EQ(change.size(), 1);
    EXPECT_TRUE(described(change).first().startsWith(QStringLiteral("turnFinished(0.5, ")));
    EXPECT_EQ(objectOf(change.first()).value(u"result").toString(), QStringLiteral("Set model to haiku"));
    finish();
}

TEST_F(FakeClaudeTest, SettlesByMessageOrByBlock)
{
    // The same reply in two forms. "message" settles both blocks in one event; "block" sends an
    // event for each block, both with the id msg_1, so a reader must join them by id. The thinking
    // counts the characters of "ok", which are 2.
    const std::vector<std::pair<QString, QStringList>> cases = {
        {QStringLiteral("message"), {"assistantSettled(msg_1, [thinking \"The user wrote 2 characters.\", text \"ok\"])"}},
        {QStringLiteral("block"),
         {"assistantSettled(msg_1, [thinking \"The user wrote 2 characters.\"])", "assistantSettled(msg_1, [text \"ok\"])"}},
    };
    for (const auto &[settle, settled] : cases) {
        SCOPED_TRACE(settle.toStdString());
        start(readOnlyArguments(), {}, {{QStringLiteral("FAKE_CLAUDE_SETTLE"), settle}});
        EXPECT_EQ(described(turn(QStringLiteral("ok"))).filter(QStringLiteral("assistantSettled")), settled);
        finish();
    }
}

TEST_F(FakeClaudeTest, AnswersAnInterruptAndGoesOn)
{
    // Ten minutes of sleep, far more than the test takes, so a result can come only from the
    // interrupt.
    start(readOnlyArguments(), scriptLine(QStringLiteral("slow"), {QJsonObject{{"sleepMs", 600000}}}));
    ASSERT_TRUE(agent->send(AgentStream::userMessage(QStringLiteral("slow"))));
    // The system line shows that the fake has begun; without this wait the interrupt could be sent
    // too early.
    ASSERT_TRUE(agent->waitForType(QStringLiteral("system")));
    const qsizetype before = agent->lines().size();
    ASSERT_TRUE(agent->send(AgentStream::interruptRequest(QStringLiteral("req-7"))));
    ASSERT_TRUE(agent->waitForType(QStringLiteral("result"), before));
    const QList<QByteArray> answer = agent->lines().mid(before);
    // An interrupt brings two lines: the answer to the request, which repeats its id, and then the
    // result that ends the turn as an error. The order matters to a reader that takes the result
    // as the end.
    EXPECT_EQ(described(answer), (QStringList{"interrupted", "failed(\"error_during_execution\")"}));
    EXPECT_EQ(objectOf(answer.first()).value(u"response").toObject().value(u"request_id").toString(), QStringLiteral("req-7"));
    EXPECT_TRUE(objectOf(answer.last()).value(u"is_error").toBool());
    EXPECT_FALSE(objectOf(answer.last()).contains(u"result"));

    // The process outlives the interrupt, and the next message gets an ordinary turn.
    EXPECT_EQ(described(turn(QStringLiteral("next"))).filter(QStringLiteral("turnFinished")).size(), 1) << "it goes on";
    finish();
}

TEST_F(FakeClaudeTest, ToolAndPermissionStepsGoThroughTheWindowsServer)
{
    const QJsonObject firstLine{{"start_line", 1}, {"end_line", 1}};
    const QJsonObject secondLine{{"start_line", 2}, {"end_line", 2}};
    // Three turns, each picked by its message: a tool called outright, a tool of the server called
    // after asking permission, and permission asked for a tool that is not the server's.
    const QByteArray script =
        scriptLine(QStringLiteral("read"), {QJsonObject{{"tool", "read_lines"}, {"input", firstLine}}}) +
        scriptLine(QStringLiteral("ask"), {QJsonObject{{"permission", "mcp__halvenor__read_lines"}, {"input", firstLine}}}) +
        scriptLine(QStringLiteral("edit"), {QJsonObject{{"permission", "Edit"}, {"input", QJsonObject{{"file_path", "a"}}}}});
    start(readOnlyArguments(), script);

    const QStringList read = described(turn(QStringLiteral("read")));
    // The input is described with its keys sorted, so end_line comes before start_line although
    // the script names them the other way round.
    EXPECT_TRUE(read.contains("assistantSettled(msg_1, [toolUse:mcp__halvenor__read_lines \"end_line: 1, start_line: 1\"])"))
        << read.join(u'\n').toStdString();
    // The tool's answer is JSON quoted once more in the description, hence the doubled backslashes
    // around the file's first line, "a". If there is no result, `value(0)` gives an empty string
    // and the expectation fails without reading past the end.
    EXPECT_EQ(read.filter(QStringLiteral("toolResult(")).value(0).contains(QStringLiteral(R"(\"text\":\"a\\n\")")), true)
        << read.join(u'\n').toStdString();

    // Allowed with a changed input, the tool runs with that; denied, it fails with the message.
    decision = QJsonObject{{"behavior", "allow"}, {"updatedInput", secondLine}};
    const QStringList allowed = described(turn(QStringLiteral("ask"))).filter(QStringLiteral("toolResult("));
    ASSERT_EQ(allowed.size(), 1);
    EXPECT_TRUE(allowed.first().contains(QStringLiteral(R"(\"text\":\"b\\n\")"))) << allowed.first().toStdString();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.first().value(u"tool_name").toString(), QStringLiteral("mcp__halvenor__read_lines"));
    EXPECT_EQ(asked.first().value(u"input").toObject(), firstLine);

    decision = QJsonObject{{"behavior", "deny"}, {"message", "Not now."}};
    // The refusal becomes the tool's result, marked as an error and holding the message alone.
    EXPECT_EQ(described(turn(QStringLiteral("edit"))).filter(QStringLiteral("toolResult(")),
              QStringList{"toolResult(\"Not now.\", error)"});
    EXPECT_EQ(asked.last().value(u"tool_name").toString(), QStringLiteral("Edit"));
    finish();
}

// Output as untidy as a real agent's may be: a line in two writes, "\r\n", no JSON, a type of
// no meaning; then standard error and an exit status of the script's.
TEST_F(FakeClaudeTest, RawStepsAndAnExitComeAsGiven)
{
    // The first write stops inside the word "system", and the pause of 50 ms lets it arrive apart
    // from the rest. The second write finishes that line and brings a whole one after it.
    const QJsonArray steps{QJsonObject{{"raw", "{\"type\":\"sys"}}, QJsonObject{{"sleepMs", 50}},
                           QJsonObject{{"raw", "tem\",\"subtype\":\"note\"}\r\nnot json\n"}},
                           QJsonObject{{"print", QJsonObject{{"type", "mystery"}}}}, QJsonObject{{"stderr", "trouble\n"}},
                           QJsonObject{{"exit", 3}}};
    // The "*" line answers a message that no other line names, here "anything".
    start(readOnlyArguments(), scriptLine(QStringLiteral("*"), steps));
    ASSERT_TRUE(agent->send(AgentStream::userMessage(QStringLiteral("anything"))));
    ASSERT_TRUE(agent->waitForEnd());
    EXPECT_EQ(agent->process.exitCode(), 3);
    EXPECT_EQ(agent->logged(QStringLiteral("exit")), "3");
    // The first line is left out, as it comes before the scripted steps. Lines end at "\n" alone,
    // so the "\r" stays on its line and is left to the parser.
    EXPECT_EQ(agent->lines().mid(1), (QList<QByteArray>{"{\"type\":\"system\",\"subtype\":\"note\"}\r", "not json",
                                                         "{\"type\":\"mystery\"}"}));
    EXPECT_EQ(agent->standardError(), "trouble\n");
}

TEST_F(FakeClaudeTest, EndsBySignalOnTermination)
{
    start(readOnlyArguments());
    ASSERT_TRUE(agent->send(AgentStream::userMessage(QStringLiteral("hello"))));
    ASSERT_TRUE(agent->waitForType(QStringLiteral("result")));
    // On Linux this sends SIGTERM, number 15. The fake logs the signal and still dies of it, which
    // Qt reports as a crash exit, so the exit code says nothing here.
    agent->process.terminate();
    ASSERT_TRUE(agent->waitForEnd());
    EXPECT_EQ(agent->process.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(agent->logged(QStringLiteral("exit")), "signal 15");
}

TEST_F(FakeClaudeTest, ASocketThatIsGoneFailsTheServerOnly)
{
    // The path names no socket, so the connection to the editor tools fails while the agent itself
    // starts.
    start(AgentStream::arguments(root() + QStringLiteral("/gone.sock"), std::nullopt, {}, AgentTrust::inherited));
    const QList<QByteArray> lines = turn(QStringLiteral("hello"));
    ASSERT_FALSE(lines.isEmpty());
    const QJsonObject init = objectOf(lines.first());
    EXPECT_EQ(init.value(u"mcp_servers"), QJsonValue(QJsonArray{QJsonObject{{"name", "halvenor"}, {"status", "failed"}}}));
    // The server's tools are missing from the list, but the agent's own remain and the turn ends
    // as usual.
    EXPECT_FALSE(init.value(u"tools").toArray().contains(QJsonValue("mcp__halvenor__open_tabs")));
    EXPECT_TRUE(init.value(u"tools").toArray().contains(QJsonValue("Bash")));
    finish();
}

} // namespace FakeClaudeTests
