/*
 * Runs AgentSession against real child processes, the fake agent or a shell script written by the
 * test, and checks how they are launched, fed, read and ended. The fixture records the session's
 * signals: a batch of events goes whole into `batches` and event by event into `happenings`, where
 * the end adds its own entry, so the order of events and end can be compared. A typical test
 * adjusts `configuration`, calls start() and send(), and then an await helper, which runs the
 * event loop until the record shows what it waits for. The last two tests call static functions
 * and need no child.
 */
#include "Core/Agent/AgentSession.h"

#include "Core/Agent/AgentStream.h"
#include "Core/Edition/Edition.h"
#include "Platform/Json.h"
#include "Platform/ProcessSpawn.h"

#include "AgentEventText.h"
#include "support/EventWaits.h"
#include "support/FakeClaude.h"
#include "support/IsolatedTest.h"
#include "support/ProcessGroups.h"
#include "support/TestFiles.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace AgentSessionTests {

// One line of agent output without its line end. Callers add that themselves, because the batch
// test depends on where the lines are cut.
QByteArray delta(const QString &text)
{
    return Json::writeCompact(QJsonObject{
        {"type", "stream_event"},
        {"event", QJsonObject{{"type", "content_block_delta"},
                              {"index", 0},
                              {"delta", QJsonObject{{"type", "text_delta"}, {"text", text}}}}}});
}

// Uses the same describe() as the fixture's recorder, so tests can compare texts without spelling
// out its format.
QString deltaText(const QString &text)
{
    return AgentEventText::describe(AgentStream::event(delta(text)));
}

// A listening socket that nobody answers: enough for the fake's `nc` bridge to connect and stay.
class SilentSocket {
public:
    explicit SilentSocket(const QString &path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // Once listen() has succeeded the kernel completes connections by itself, up to the
        // backlog, so a client connects although accept() is never called. If socket() failed,
        // bind() fails on the bad descriptor and `listening` stays false.
        listening = ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 && ::listen(m_fd, 8) == 0;
    }
    ~SilentSocket() { ::close(m_fd); }
    // To be checked before an agent is pointed at the path, since the constructor reports a
    // failure in no other way.
    bool listening = false;

private:
    int m_fd;
};

// Whether a live process of `group` runs `program` (its first argument, as /proc has it). The
// stat fields after the name: state, parent, group.
bool groupRuns(pid_t group, const QByteArray &program)
{
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        const QByteArray stat = readTestFile(QStringLiteral("/proc/") + entry + QStringLiteral("/stat"));
        // The name stands in parentheses and may itself hold blanks or a ')', so the split begins
        // at the last ')'. From "12 (nc) S 1 40" come ")", "S", "1" and "40", which puts the state
        // at 1 and the group at 3. Without any ')' the index of -1 is raised to 0 to keep sliced()
        // in range, and the size check below passes over what is too short.
        const QList<QByteArray> fields = stat.sliced(std::max<qsizetype>(stat.lastIndexOf(')'), 0)).split(' ');
        // A zombie (Z) keeps its entry until it is reaped but runs nothing, so it does not count.
        // The arguments in cmdline end with a zero byte; comparing that too keeps "/usr/bin/nc"
        // from matching a longer program name that starts the same.
        if (fields.size() > 3 && fields.at(1) != "Z" && fields.at(3).toLongLong() == group &&
            readTestFile(QStringLiteral("/proc/") + entry + QStringLiteral("/cmdline")).startsWith(QByteArray(program + '\0')))
            return true;
    }
    return false;
}

// The session against a real child: the fake agent, or a small script where the test must say
// exactly how the output is written.
class AgentSessionTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // A failed ASSERT in SetUp() makes GoogleTest skip the test body, while TearDown() still
        // runs.
        ASSERT_TRUE(QFileInfo(FakeClaude::node()).isExecutable()) << "Node.js is missing: run scripts/install-deps";
        fake = std::make_unique<FakeClaude>(pathFor(QStringLiteral("agent")));
        qputenv("FAKE_CLAUDE_LOG", QFile::encodeName(fake->logFolder()));
        QObject::connect(&session, &AgentSession::eventsArrived, [this](const QList<AgentEvent> &events) {
            QStringList batch;
            for (const AgentEvent &event : events)
                batch << AgentEventText::describe(event);
            batches << batch;
            happenings << batch;
        });
        QObject::connect(&session, &AgentSession::ended, [this](int status, const QString &errors) {
            end = {status, errors};
            happenings << QStringLiteral("end");
        });
        configuration.directory = root();
        configuration.executable = fake->program();
    }
    void TearDown() override
    {
        // A child the test left running is ended here, while the records its signals write to
        // still exist: they are declared after `session` and so are destroyed before it.
        if (session.isRunning()) {
            session.stop();
            static_cast<void>(awaitEnd());
        }
        // The environment belongs to the whole process and would carry over into the next test.
        // Unsetting a variable that was not set does nothing.
        qunsetenv("FAKE_CLAUDE_LOG");
        qunsetenv("FAKE_CLAUDE_SCRIPT");
        IsolatedTest::TearDown();
    }

    // Writes one JSON line for each turn: the message to wait for and the steps the fake takes on
    // it. Call it before start(), because a child's environment is settled when it is launched.
    void useScript(const QList<QPair<QString, QJsonArray>> &turns)
    {
        QByteArray lines;
        for (const auto &[user, steps] : turns)
            lines += Json::writeCompact(QJsonObject{{"user", user}, {"steps", steps}}) + '\n';
        writeTestFile(pathFor(QStringLiteral("script.jsonl")), lines);
        qputenv("FAKE_CLAUDE_SCRIPT", QFile::encodeName(pathFor(QStringLiteral("script.jsonl"))));
    }
    // A shell script as the agent.
    QString writeProgram(const QByteArray &script)
    {
        const QString path = pathFor(QStringLiteral("program.sh"));
        writeTestFile(path, "#!/bin/sh\n" + script);
        // Without an execute bit the system would refuse to run the script.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // Only for a configuration that names an executable. Without one, start() reports no failure
    // but isRunning() is still false while the program is being looked for. A failed ASSERT in
    // here leaves this helper, not the test that called it.
    void start()
    {
        const std::optional<AgentSession::Failure> failure = session.start(configuration);
        ASSERT_FALSE(failure) << failure->message.toStdString();
        ASSERT_TRUE(session.isRunning());
    }
    // Returns at once if `end` still holds the result of an earlier run, so a test that starts the
    // session again resets it first.
    bool awaitEnd()
    {
        return QTest::qWaitFor([this] { return end.has_value(); }, EventWaits::deadlineMs);
    }
    bool awaitEvent(const QString &described)
    {
        return QTest::qWaitFor(
            [&] { return std::ranges::any_of(batches, [&](const QStringList &batch) { return batch.contains(described); }); },
            EventWaits::deadlineMs);
    }
    QString finished() const { return QStringLiteral("turnFinished"); }
    // `after` is the index of the first batch to look at, so 0 takes in everything recorded so
    // far. The event is matched by its beginning, whatever details its description goes on with.
    bool awaitTurnEnd(qsizetype after)
    {
        return QTest::qWaitFor(
            [&] {
                for (qsizetype index = after; index < batches.size(); ++index)
                    for (const QString &event : batches.at(index))
                        if (event.startsWith(finished()))
                            return true;
                return false;
            },
            EventWaits::deadlineMs);
    }

    AgentSession session;
    AgentSession::Configuration configuration;
    std::unique_ptr<FakeClaude> fake;
    QList<QStringList> batches;
    QStringList happenings;
    // Empty until an end is reported. The number is the exit code or, for a child ended by a
    // signal, the signal's number: 3 after an exit with 3, SIGTERM after stop(). The text is what
    // the child wrote to its error output.
    std::optional<std::pair<int, QString>> end;
};

TEST_F(AgentSessionTest, DeliversTheLinesOfOneReadAsOneBatch)
{
    // One write: three lines, an ignored one and an empty one among them, and the start of a
    // fourth, whose end comes only after the session has written a line.
    const QByteArray fourth = delta(QStringLiteral("four"));
    // The cut after 20 bytes falls inside the JSON of the fourth line, so neither part can be read
    // alone.
    const QByteArray first = delta(QStringLiteral("one")) + "\nnot json\n\n" + delta(QStringLiteral("two")) + "\r\n" +
                             delta(QStringLiteral("three")) + '\n' + fourth.first(20);
    // With '%s' and single quotes, neither the shell nor printf alters the text. The first `read`
    // holds back the rest of the fourth line until the session sends something; the second keeps
    // the child alive until the next message, after which the script runs out with status 0.
    configuration.executable = writeProgram("printf '%s' '" + first + "'\nread -r line\nprintf '%s\\n' '" +
                                            fourth.sliced(20) + "'\nread -r line\n");
    start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !batches.isEmpty(); }, EventWaits::deadlineMs));
    // The carriage return stays on its line, which is still the JSON object it ends.
    const QStringList three{deltaText(QStringLiteral("one")), deltaText(QStringLiteral("two")),
                            deltaText(QStringLiteral("three"))};
    // Five complete lines were written, but "not json" and the empty line yield no event, and the
    // unfinished one is held back.
    EXPECT_EQ(batches, QList<QStringList>{three});

    session.send(QStringLiteral("go on"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return batches.size() == 2; }, EventWaits::deadlineMs));
    // Only possible if the 20 bytes from the first read were kept and joined with the rest.
    EXPECT_EQ(batches.at(1), QStringList{deltaText(QStringLiteral("four"))});
    session.send(QStringLiteral("end"));
    ASSERT_TRUE(awaitEnd());
    EXPECT_EQ(end->first, 0);
    EXPECT_EQ(happenings.last(), QStringLiteral("end"));
}

TEST_F(AgentSessionTest, ASecondStartFailsAndLeavesTheChildRunning)
{
    start();
    const pid_t pid = session.pid();
    const std::optional<AgentSession::Failure> again = session.start(configuration);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->message, QStringLiteral("That agent is already running."));
    EXPECT_EQ(session.pid(), pid);
    // An unchanged pid alone would not show that the pipes survived the refused start; a finished
    // turn does.
    session.send(QStringLiteral("still there?"));
    EXPECT_TRUE(awaitTurnEnd(0));
    EXPECT_FALSE(end);
}

TEST_F(AgentSessionTest, GivesTheChildItsOwnEnvironment)
{
    // Planted in this process, from which the child would inherit both variables if the session
    // did not take them out.
    qputenv("HALVENOR_FILE", "/somewhere/file.txt");
    qputenv("TERM_SESSION_ID", "w0t0p0");
    const QString socketPath = pathFor(QStringLiteral("s.sock"));
    for (const std::optional<QString> &socket : {std::optional<QString>(), std::optional<QString>(socketPath)}) {
        SCOPED_TRACE(socket.value_or(QStringLiteral("no socket")).toStdString());
        // The records of the first round must go, or awaitTurnEnd(0) would find its finished turn
        // and not wait for the new one.
        end.reset();
        batches.clear();
        configuration.socketPath = socket;
        start();
        session.send(QStringLiteral("hello"));
        // A finished turn shows that the fake is up and has seen a message, so its log is read
        // only after this.
        ASSERT_TRUE(awaitTurnEnd(0));
        const QJsonObject environment = QJsonDocument::fromJson(fake->logged(QStringLiteral("env.json"))).object();
        EXPECT_FALSE(environment.contains(u"HALVENOR_FILE"));
        EXPECT_FALSE(environment.contains(u"TERM_SESSION_ID"));
        EXPECT_EQ(environment.value(u"TERM_PROGRAM").toString(), QStringLiteral("Halvenor"));
        EXPECT_EQ(environment.value(u"PATH").toString(), AgentSession::inheritedPath());
        // Asked separately from the value, because a missing key and an empty string both read as
        // an empty string in the next check.
        EXPECT_EQ(environment.contains(u"HALVENOR_MCP_SOCKET"), socket.has_value());
        EXPECT_EQ(environment.value(u"HALVENOR_MCP_SOCKET").toString(), socket.value_or(QString()));
        EXPECT_EQ(fake->logged(QStringLiteral("cwd")), QFile::encodeName(root()));
        EXPECT_EQ(QJsonDocument::fromJson(fake->logged(QStringLiteral("argv.json"))).array(),
                  QJsonArray::fromStringList(AgentStream::arguments(socket, std::nullopt, {}, AgentTrust::readOnly)));
        session.stop();
        ASSERT_TRUE(awaitEnd());
    }
    qunsetenv("HALVENOR_FILE");
    qunsetenv("TERM_SESSION_ID");
}

TEST_F(AgentSessionTest, ReportsEveryEndAfterTheEventsBeforeIt)
{
    // The fake exits right after its last step, so the final output and the end of the process
    // come close together, which is where an end could overtake an event.
    useScript({{QStringLiteral("bye"),
                QJsonArray{QJsonObject{{"print", QJsonDocument::fromJson(delta("a")).object()}},
                           QJsonObject{{"print", QJsonDocument::fromJson(delta("b")).object()}}, QJsonObject{{"exit", 0}}}},
               {QStringLiteral("fail"),
                QJsonArray{QJsonObject{{"print", QJsonDocument::fromJson(delta("c")).object()}},
                           QJsonObject{{"stderr", "Invalid API key\n"}}, QJsonObject{{"exit", 3}}}}});
    struct Case {
        QString message;
        int status;
        QString lastEvent;
        QString errors;
    };
    for (const Case &expected : {Case{QStringLiteral("bye"), 0, deltaText("b"), QString()},
                                 Case{QStringLiteral("fail"), 3, deltaText("c"), QStringLiteral("Invalid API key\n")}}) {
        SCOPED_TRACE(expected.message.toStdString());
        end.reset();
        happenings.clear();
        start();
        session.send(expected.message);
        ASSERT_TRUE(awaitEnd());
        EXPECT_EQ(end->first, expected.status);
        EXPECT_EQ(end->second, expected.errors);
        ASSERT_GE(happenings.size(), 2);
        // Counted from the back: for "bye" the list closes with the event for "b" and then "end".
        // Events earlier in the run make no difference.
        EXPECT_EQ(happenings.at(happenings.size() - 2), expected.lastEvent);
        EXPECT_FALSE(session.isRunning());
    }
    // `end` still holds the last case, whose error output was "Invalid API key".
    EXPECT_TRUE(AgentSession::looksLikeSignIn(end->second));
}

TEST_F(AgentSessionTest, StoppingEndsTheWholeGroupWithItsBridge)
{
    const QString socketPath = pathFor(QStringLiteral("tools.sock"));
    // Has to listen before the agent starts, or the bridge would find nobody to connect to and
    // leave.
    SilentSocket socket(socketPath);
    ASSERT_TRUE(socket.listening);
    configuration.socketPath = socketPath;
    start();
    // The child leads a process group of its own, so its pid is also the group's id. It is noted
    // now because it is needed after the child is gone.
    const pid_t group = session.pid();
    // Stopping before the bridge has joined the group would show nothing about the bridge.
    ASSERT_TRUE(QTest::qWaitFor([&] { return groupRuns(group, "/usr/bin/nc"); }, EventWaits::deadlineMs));
    session.stop();
    ASSERT_TRUE(awaitEnd());
    EXPECT_EQ(end->first, SIGTERM);
    // Checked without waiting: once the end is reported, nothing in the group may be alive.
    EXPECT_FALSE(ProcessSpawn::groupHasLiveMembers(group));
    EXPECT_FALSE(groupRuns(group, "/usr/bin/nc"));
}

TEST_F(AgentSessionTest, AChildKilledWhileWrittenToLeavesTheEditorRunning)
{
    // The broken pipe must not reach the editor, whatever it made of SIGPIPE before.
    const auto previous = ::signal(SIGPIPE, SIG_DFL);
    // There is no child to write to yet, and the call must simply return.
    session.send(QStringLiteral("before any start"));
    // `exec` puts sleep in the shell's place, so the kill below hits it directly and leaves no
    // process behind. sleep does not read its input.
    configuration.executable = writeProgram("exec sleep 600\n");
    start();
    // Eight messages make 800,000 letters, far more than the 65,536 bytes a Linux pipe holds by
    // default, so writes are still waiting when the child is killed.
    const QString large(100'000, u'x');
    for (int message = 0; message < 8; ++message)
        session.send(large);
    ::kill(session.pid(), SIGKILL);
    ASSERT_TRUE(awaitEnd());
    EXPECT_EQ(end->first, SIGKILL);
    session.send(QStringLiteral("after the end"));
    // Runs whatever the session has still posted, so a late write to the broken pipe would happen
    // inside this test. The default action of SIGPIPE ends the process, so the test passes only by
    // getting this far.
    EXPECT_TRUE(EventWaits::drainPostedEvents());
    ::signal(SIGPIPE, previous);
}

TEST_F(AgentSessionTest, FindsTheAgentThroughTheLoginShellWithoutWaitingForIt)
{
    // The login shell names the fake; what it finds is kept for the rest of the run.
    const QString shell = pathFor(QStringLiteral("login-shell"));
    // The greeting stands for what a login profile may print by itself; only the two marked lines
    // carry the answer. The doubled backslashes leave "\n" in the script for printf to turn into
    // line ends.
    writeTestFile(shell, "#!/bin/sh\necho 'Good morning'\nprintf 'halvenor-agent-probe-path=/usr/bin:/bin\\n"
                         "halvenor-agent-probe-claude=" + QFile::encodeName(fake->program()) + "\\n'\n");
    QFile::setPermissions(shell, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray previousShell = qgetenv("SHELL");
    qputenv("SHELL", QFile::encodeName(shell));
    // The answer is kept for the whole process, so with one already there the shell written above
    // would not be asked.
    ASSERT_FALSE(AgentSession::cachedLoginEnvironment()) << "another test of this run found the login environment";
    // No executable in the configuration is what makes the session look for one.
    configuration.executable.reset();
    bool launched = false;
    QObject::connect(&session, &AgentSession::launched, [&] { launched = true; });
    // No failure, yet no child either: start() returns before the shell has answered, and
    // `launched` tells when the child is there. Until then a further start is refused just as it
    // is for a running agent.
    ASSERT_FALSE(session.start(configuration));
    EXPECT_TRUE(session.isStarting());
    EXPECT_FALSE(session.isRunning());
    EXPECT_EQ(session.start(configuration), AgentSession::Failure::of(AgentSession::Failure::Kind::alreadyRunning));
    ASSERT_TRUE(QTest::qWaitFor([&] { return launched; }, EventWaits::deadlineMs));
    EXPECT_TRUE(session.isRunning());
    session.send(QStringLiteral("hello"));
    ASSERT_TRUE(awaitTurnEnd(0));
    // The path printed by the login shell, not the one this process runs with.
    EXPECT_EQ(QJsonDocument::fromJson(fake->logged(QStringLiteral("env.json"))).object().value(u"PATH").toString(),
              QStringLiteral("/usr/bin:/bin"));

    // A second session starts at once from what the first found.
    AgentSession other;
    ASSERT_FALSE(other.start(configuration));
    EXPECT_TRUE(other.isRunning());
    other.stop();
    qputenv("SHELL", previousShell);
}

TEST_F(AgentSessionTest, RefusesToStartInTheStoreEdition)
{
    Edition::setCurrent(Edition::store);
    const std::optional<AgentSession::Failure> failure = session.start(configuration);
    // The edition is global, so it is set back before the first ASSERT, which could leave the test
    // early and let later tests run in the store edition.
    Edition::setCurrent(Edition::directDownload);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->message, QStringLiteral("The Claude panel is not available in the store edition of Halvenor."));
    EXPECT_FALSE(session.isRunning());
}

TEST_F(AgentSessionTest, ASessionLetGoEndsItsChild)
{
    // Held by pointer and apart from the fixture's session, so that the test decides when the
    // destructor runs.
    auto owned = std::make_unique<AgentSession>();
    ASSERT_FALSE(owned->start(configuration));
    const pid_t group = owned->pid();
    // A child that reads nothing, with a write waiting on a full pipe.
    owned->send(QString(200'000, u'x'));
    owned.reset();
    // Awaited and not checked at once, as the group may need a moment to end after the session is
    // gone.
    EXPECT_TRUE(ProcessGroups::awaitGroupEnd(group));
}

TEST_F(AgentSessionTest, AProgramThatCannotStartFailsTheStart)
{
    configuration.executable = pathFor(QStringLiteral("missing/claude"));
    // A program that is not there is reported by start() itself and not later as an end, so the
    // test needs no event loop.
    const std::optional<AgentSession::Failure> failure = session.start(configuration);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind, AgentSession::Failure::Kind::launchFailed);
    EXPECT_FALSE(failure->message.isEmpty());
    EXPECT_FALSE(session.isRunning());
}

TEST(AgentSessionEnvironmentTest, SetsAndRemovesTheAgentsVariables)
{
    // Of these seven, PATH is replaced and HOME kept; the other five must go. The old socket is
    // among them even when no new one is given, or the child would inherit an address meant for
    // another session.
    const TerminalSession::Environment base{{"PATH", "/usr/bin"},
                                            {"HOME", "/home/u"},
                                            {"HALVENOR_FILE", "/f"},
                                            {"HALVENOR_MCP_SOCKET", "/old.sock"},
                                            {"OS_ACTIVITY_DT_MODE", "1"},
                                            {"__XPC_DYLD_LIBRARY_PATH", "/x"},
                                            {"TERM_SESSION_ID", "t"}};
    const TerminalSession::Environment expected{{"PATH", "/login/bin:/usr/bin"}, {"HOME", "/home/u"}, {"TERM_PROGRAM", "Halvenor"}};
    EXPECT_EQ(AgentSession::childEnvironment(base, QStringLiteral("/login/bin:/usr/bin"), std::nullopt), expected);
    TerminalSession::Environment withSocket = expected;
    // With a socket given, the variable is back, but with the new path in place of "/old.sock".
    withSocket.insert("HALVENOR_MCP_SOCKET", "/s.sock");
    EXPECT_EQ(AgentSession::childEnvironment(base, QStringLiteral("/login/bin:/usr/bin"), QStringLiteral("/s.sock")),
              withSocket);
}

TEST(AgentSessionSignInTest, KnowsThePhrasesOfASignIn)
{
    for (const char *text : {"Please run /login", "Run claude login first", "Not logged in", "Log in to Claude",
                             "Invalid API key", "authentication_error", "OAuth token has expired",
                             "please run `claude`", "401 Unauthorized"})
        EXPECT_TRUE(AgentSession::looksLikeSignIn(QString::fromUtf8(text))) << text;
    // An ordinary failure must not be mistaken for a missing sign-in.
    EXPECT_FALSE(AgentSession::looksLikeSignIn(QStringLiteral("Error: ENOENT, no such file")));
}

} // namespace AgentSessionTests
