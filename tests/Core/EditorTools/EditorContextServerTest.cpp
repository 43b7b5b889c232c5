/*
 * Runs the editor tools server against real Unix sockets and checks what its clients can see:
 * where the socket lies, how bytes become request lines, and how calls are answered or refused. A
 * request goes from a client to the server's own thread, which splits lines and answers ping
 * itself; tool calls go on to the main thread, one after another, and buffer searches from there
 * to a worker. The tests run on that same main thread, so a tool call moves on only while a test
 * runs the event loop. A socket path exists once start() has succeeded.
 */
#include "Core/Edition/Edition.h"
#include "Core/EditorTools/EditorContextConnections.h"
#include "Core/EditorTools/EditorContextServer.h"

#include "Core/Workspace/WorkspaceFixture.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/EditorTools/EditorToolCallQueue.h"
#include "Platform/AtomicFile.h"
#include "Platform/Json.h"
#include "Platform/UnixSocket.h"
#include "SocketClient.h"
#include "support/EventWaits.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QThread>

#include <gtest/gtest.h>

#include <ctime>

#include <sys/resource.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QByteArray pingRequest(int id)
{
    return QByteArray(R"({"jsonrpc":"2.0","id":)") + QByteArray::number(id) + R"(,"method":"ping"})";
}

// Whole lines are compared byte for byte, so the keys stand in the sorted order in which
// QJsonObject writes them.
QByteArray pingReply(int id)
{
    return QByteArray(R"({"id":)") + QByteArray::number(id) + R"(,"jsonrpc":"2.0","result":{}})";
}

// The id is sent again as argument n, so a tool body, which is not given the id, can tell the
// calls apart.
QByteArray toolCallRequest(int id, const char *name)
{
    return QByteArray(R"({"jsonrpc":"2.0","id":)") + QByteArray::number(id)
        + R"(,"method":"tools/call","params":{"name":")" + name + R"(","arguments":{"n":)" + QByteArray::number(id)
        + "}}}";
}

// lstat() describes a link itself, not its target. A path that cannot be read gives 0, which fails
// the type checks made on the result.
mode_t fileMode(const QString &path)
{
    struct stat status = {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return 0;
    return status.st_mode;
}

// Sets the file's modification time `secondsAgo` into the past, without following a link.
void backdate(const QString &path, time_t secondsAgo)
{
    const timespec when{std::time(nullptr) - secondsAgo, 0};
    const timespec times[2] = {when, when};
    ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, AT_SYMLINK_NOFOLLOW), 0);
}

void writeLeftover(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("left over\n");
}

class EditorContextServerTest : public WorkspaceFixture {
protected:
    QString runtime() const { return root() + QStringLiteral("/runtime"); }
    QString socketFolder() const { return runtime() + QStringLiteral("/halvenor-mcp"); }

    // A body given here stands behind its tool name, so a test decides what a call returns and how
    // long it takes.
    std::unique_ptr<EditorContextServer> makeServer(const EditorContextTools::Routes &bodies = {})
    {
        return std::make_unique<EditorContextServer>(*workspace, bodies);
    }

    // Starts a server and expects it to listen.
    QString listen(EditorContextServer &server)
    {
        // error() is evaluated when the check fails and not otherwise, because gtest reaches the
        // streamed message on failure alone. The empty path returned then makes the caller's own
        // checks fail.
        const auto path = server.start();
        EXPECT_TRUE(path) << qPrintable(path.error().message());
        return path.value_or(QString());
    }

    // A client answered "ping" on `path`.
    static bool answersPing(const QString &path)
    {
        SocketClient client(path);
        return client.isConnected() && client.send(pingRequest(1) + '\n') && client.readLine() == pingReply(1);
    }
};

TEST_F(EditorContextServerTest, ListensOnAPrivateSocketInAPrivateFolder)
{
    // A folder opened up by hand is closed again.
    ASSERT_TRUE(QDir().mkpath(socketFolder()));
    // Set with chmod because the mode mkpath() gives depends on the umask.
    ASSERT_EQ(::chmod(QFile::encodeName(socketFolder()).constData(), 0755), 0);

    const auto server = makeServer();
    EXPECT_FALSE(server->socketPath());
    const QString path = listen(*server);

    EXPECT_EQ(QFileInfo(path).absolutePath(), socketFolder());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{12}\\.sock$")).match(QFileInfo(path).fileName()).hasMatch())
        << qPrintable(path);
    EXPECT_TRUE(S_ISDIR(fileMode(socketFolder())));
    EXPECT_EQ(fileMode(socketFolder()) & 07777, 0700u);
    EXPECT_TRUE(S_ISSOCK(fileMode(path)));
    EXPECT_EQ(fileMode(path) & 07777, 0600u);
    EXPECT_EQ(server->socketPath(), path);
    EXPECT_EQ(server->reservedPath(), path);
    EXPECT_EQ(server->start(), path);

    const QThread *thread = server->findChild<QThread *>();
    ASSERT_TRUE(thread);
    EXPECT_EQ(thread->objectName(), QStringLiteral("com.halvenor.editor-context-server"));
    EXPECT_TRUE(answersPing(path));
}

TEST_F(EditorContextServerTest, CutsLinesAcrossAndWithinWrites)
{
    const auto server = makeServer();
    SocketClient client(listen(*server));
    ASSERT_TRUE(client.isConnected());

    ASSERT_TRUE(client.send(pingRequest(1) + '\n' + pingRequest(2) + '\n'));
    EXPECT_EQ(client.readLine(), pingReply(1));
    EXPECT_EQ(client.readLine(), pingReply(2));

    const QByteArray split = pingRequest(3) + '\n';
    // The first ten bytes hold no line break, so the server has to keep them until the rest
    // arrives. The pause makes it likely that they are read on their own.
    ASSERT_TRUE(client.send(split.left(10)));
    QTest::qWait(200);
    ASSERT_TRUE(client.send(split.mid(10)));
    EXPECT_EQ(client.readLine(), pingReply(3));

    // Empty lines ask nothing and end nothing; a carriage return stays on its line, which JSON
    // reads as white space.
    ASSERT_TRUE(client.send("\n\n" + pingRequest(4) + "\r\n\n" + pingRequest(5) + '\n'));
    EXPECT_EQ(client.readLine(), pingReply(4));
    EXPECT_EQ(client.readLine(), pingReply(5));
}

TEST_F(EditorContextServerTest, AnswersALineAtTheLimitAndDropsAClientWhoseLineRunsPastIt)
{
    const auto server = makeServer();
    const QString path = listen(*server);

    const QByteArray head = R"({"jsonrpc":"2.0","id":6,"method":"ping","params":{"pad":")";
    const QByteArray tail = R"("}})";
    // The break counts towards the limit: 4,194,303 bytes and a newline are exactly 4 MiB, and are
    // still answered.
    const qsizetype longest = EditorContextConnections::lineLimit - 1;
    const QByteArray longLine = head + QByteArray(longest - head.size() - tail.size(), 'x') + tail;
    ASSERT_EQ(longLine.size(), 4'194'303);
    SocketClient patient(path);
    ASSERT_TRUE(patient.send(longLine + '\n'));
    EXPECT_EQ(patient.readLine(), pingReply(6));

    SocketClient endless(path);
    // No break is sent, so the size alone must end the connection. The result of send() is left
    // unchecked, since the server may hang up midway.
    endless.send(QByteArray(EditorContextConnections::lineLimit + 1, 'x'));
    EXPECT_TRUE(endless.endsWithoutReply());

    EXPECT_TRUE(answersPing(path));
}

TEST_F(EditorContextServerTest, AnswersEverythingAskedBeforeTheClientEndedItsInput)
{
    const auto server = makeServer({{QStringLiteral("open_tabs"), [](const QJsonObject &, Workspace &) {
                                         return std::expected<QJsonObject, EditorContextTools::Failure>(
                                             QJsonObject{{QStringLiteral("tabs"), QJsonArray()}});
                                     }}});
    SocketClient client(listen(*server));
    ASSERT_TRUE(client.send(pingRequest(1) + '\n' + toolCallRequest(2, "open_tabs") + '\n'));
    // Ends the sending side alone; both replies are still read afterwards, and the connection ends
    // after them.
    client.endInput();

    EXPECT_EQ(client.readLine(), pingReply(1));
    EXPECT_EQ(client.readLine(),
              R"({"id":2,"jsonrpc":"2.0","result":{"content":[{"text":"{\"tabs\":[]}","type":"text"}],"isError":false}})");
    EXPECT_TRUE(client.endsWithoutReply());
}

TEST_F(EditorContextServerTest, KeepsItsPathWhenStoppedAndStartedAgain)
{
    const auto server = makeServer();
    server->stop(); // never bound: nothing to do
    const QString path = listen(*server);
    SocketClient before(path);
    ASSERT_TRUE(before.send(pingRequest(1) + '\n'));
    EXPECT_EQ(before.readLine(), pingReply(1));

    // Stopping removes the socket file and drops the connected client, but the name stays
    // reserved, so a client that was told the path can use it again after a restart.
    server->stop();
    EXPECT_FALSE(server->socketPath());
    EXPECT_EQ(server->reservedPath(), path);
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_TRUE(before.endsWithoutReply());
    EXPECT_FALSE(SocketClient(path).isConnected());

    EXPECT_EQ(listen(*server), path);
    EXPECT_TRUE(answersPing(path));
}

TEST_F(EditorContextServerTest, TakesSocketPathsOfUpTo103Bytes)
{
    // The socket's path is the runtime folder, "/halvenor-mcp/" and a 17-byte name.
    const qsizetype around = QStringLiteral("/halvenor-mcp/").size() + 17;
    // The fixed part is 14 + 17 = 31 bytes, so the runtime folder is padded to 72 bytes for a path
    // of 103 and to 73 for one of 104. Linux itself has room for 108 bytes in sun_path, so the
    // refusal at 104 is the server's own and does not come from bind().
    for (const qsizetype length : {103, 104}) {
        const QString base = root() + QStringLiteral("/r") + QString::number(length) + QLatin1Char('-');
        ASSERT_LT(base.size(), length - around) << "the test's folder is too deep for this test";
        const QString folder = base + QString(length - around - base.size(), QLatin1Char('p'));
        ASSERT_TRUE(QDir().mkpath(folder));
        ASSERT_EQ(::chmod(QFile::encodeName(folder).constData(), 0700), 0);
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));

        const auto server = makeServer();
        const auto path = server->start();
        if (length == 103) {
            ASSERT_TRUE(path) << qPrintable(path.error().message());
            EXPECT_EQ(QFile::encodeName(*path).size(), 103);
            EXPECT_TRUE(answersPing(*path));
        } else {
            ASSERT_FALSE(path);
            const QString message = path.error().message();
            EXPECT_EQ(message.size(), 2 + 104 + QStringLiteral(" is too long to be a Unix domain socket path.").size());
            EXPECT_TRUE(message.startsWith(QStringLiteral("“") + folder + QStringLiteral("/halvenor-mcp/")));
            EXPECT_TRUE(message.endsWith(QStringLiteral(".sock” is too long to be a Unix domain socket path.")));
            // A refused path leaves nothing behind: no file in the folder and no reserved name.
            EXPECT_TRUE(QDir(folder + QStringLiteral("/halvenor-mcp")).isEmpty(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot));
            EXPECT_FALSE(server->reservedPath());
        }
    }
}

TEST_F(EditorContextServerTest, SweepsOnlyWhatIsDeadFromTheFolder)
{
    const auto folder = EditorContextServer::socketDirectory();
    ASSERT_TRUE(folder);
    const auto entry = [&folder](const char *name) -> QString { return *folder + QLatin1Char('/') + QLatin1String(name); };

    // Another window's socket, in use for days: its time stands still, it stays.
    const auto other = makeServer();
    const QString live = listen(*other);
    // Three days is well past the age at which plain leftovers go, so what keeps this socket is
    // that it still takes connections, not its time.
    backdate(live, 3 * 86'400);
    // A socket whose server has gone refuses connections: it goes, however young.
    const auto dead = UnixSocket::listen(QFile::encodeName(entry("0123456789ab.sock")), 8, 0600);
    // Closing the descriptor does not unlink the path: the socket file stays, with nobody
    // listening behind it.
    ASSERT_TRUE(dead);
    ::close(*dead);
    // Leftovers that are not sockets are judged by age against a day of 86,400 seconds; "old" is
    // one second over it, "young" one second under.
    writeLeftover(entry("old"));
    backdate(entry("old"), 86'401);
    writeLeftover(entry("young"));
    backdate(entry("young"), 86'399);
    // An old link goes, and what it points at stays.
    writeLeftover(root() + QStringLiteral("/target"));
    ASSERT_TRUE(QFile::link(root() + QStringLiteral("/target"), entry("link")));
    backdate(entry("link"), 86'401);

    const auto server = makeServer();
    const QString own = listen(*server);

    QStringList left = QDir(*folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    left.sort();
    QStringList expected{QFileInfo(own).fileName(), QFileInfo(live).fileName(), QStringLiteral("young")};
    expected.sort();
    EXPECT_EQ(left, expected);
    EXPECT_TRUE(QFileInfo::exists(root() + QStringLiteral("/target")));
    EXPECT_TRUE(answersPing(live));
}

TEST_F(EditorContextServerTest, RefusesAFolderThatIsALink)
{
    const QString elsewhere = runtime() + QStringLiteral("/elsewhere");
    ASSERT_TRUE(QDir().mkpath(elsewhere));
    ASSERT_TRUE(QFile::link(elsewhere, socketFolder()));

    const auto server = makeServer();
    const auto path = server->start();
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(),
              QStringLiteral("The folder “%1” is not a folder of yours, so the editor tools keep no socket there.")
                  .arg(socketFolder()));
    // The link's target is looked at too: the server must not have made a socket there before it
    // refused.
    EXPECT_TRUE(QDir(elsewhere).isEmpty(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot));
}

TEST_F(EditorContextServerTest, StopsWithoutWaitingForAClientThatStoppedReading)
{
    const auto server = makeServer();
    SocketClient client(listen(*server));
    // Asks for the tool list again and again and reads nothing, until the server, stuck on a
    // reply it cannot send, reads no more either.
    const QByteArray request = R"({"jsonrpc":"2.0","id":1,"method":"tools/list"})" "\n";
    QByteArray burst;
    for (int i = 0; i < 64; ++i)
        burst += request;
    for (qsizetype total = 0; total < 64 * 1024 * 1024;) {
        const qsizetype written = client.sendWhatFits(burst);
        total += written;
        if (written > 0)
            continue;
        // Nothing fitted. If the socket takes no more for half a second, the server is taken to be
        // stuck in its own send.
        pollfd writable{client.descriptor(), POLLOUT, 0};
        if (::poll(&writable, 1, 500) == 0)
            break;
    }

    QElapsedTimer clock;
    clock.start();
    server->stop();
    // A stop that waited for the blocked reply would last until the send times out, so staying
    // under that time shows that the send was broken off.
    EXPECT_LT(clock.elapsed(), EditorContextConnections::sendTimeoutMs);
    EXPECT_FALSE(server->socketPath());
}

TEST_F(EditorContextServerTest, RunsToolCallsOnTheMainThreadOneAfterAnother)
{
    QStringList steps;
    const auto server = makeServer({{QStringLiteral("open_tabs"), [&steps](const QJsonObject &arguments, Workspace &window) {
                                         const QString n = QString::number(arguments.value(u"n").toInt());
                                         steps.append(QStringLiteral("start ") + n);
                                         EXPECT_EQ(QThread::currentThread(), qApp->thread());
                                         EXPECT_TRUE(window.isRunningAgentTool);
                                         // As a modal question would: the event loop runs inside the tool.
                                         QTest::qWait(200);
                                         steps.append(QStringLiteral("end ") + n);
                                         return std::expected<QJsonObject, EditorContextTools::Failure>(QJsonObject());
                                     }}});
    SocketClient client(listen(*server));
    ASSERT_TRUE(client.send(toolCallRequest(1, "open_tabs") + '\n' + toolCallRequest(2, "open_tabs") + '\n'));
    const QByteArray empty = R"({"content":[{"text":"{}","type":"text"}],"isError":false}})";
    // The tool needs the thread this test waits on, so readLine() has to run the event loop for a
    // reply to come.
    EXPECT_EQ(client.readLine(), R"({"id":1,"jsonrpc":"2.0","result":)" + empty);
    EXPECT_EQ(client.readLine(), R"({"id":2,"jsonrpc":"2.0","result":)" + empty);
    // Had the second call begun during the wait inside the first, the steps would read start 1,
    // start 2, end 2, end 1.
    EXPECT_EQ(steps, (QStringList{"start 1", "end 1", "start 2", "end 2"}));
    EXPECT_FALSE(workspace->isRunningAgentTool);
}

// The query is escaped by writing it as a one-element JSON array and taking off the brackets: an
// exclamation mark becomes ["!"] and then "!", quotes included.
QByteArray findRequest(int id, const QByteArray &query, bool regex)
{
    return QByteArray(R"({"jsonrpc":"2.0","id":)") + QByteArray::number(id)
        + R"(,"method":"tools/call","params":{"name":"find_in_buffer","arguments":{"query":)"
        + Json::writeCompact(QJsonArray{QString::fromUtf8(query)}).mid(1).chopped(1) + R"(,"regex":)"
        + (regex ? "true" : "false") + "}}}";
}

// The text of a tool call's answer: its result as JSON, or its failure's words.
QString answerText(const std::optional<QByteArray> &line)
{
    // A line that did not come or is not JSON gives an empty string, which matches none of the
    // expected texts.
    const auto reply = line ? Json::parseObject(*line) : std::unexpected(JsonError{});
    if (!reply)
        return QString();
    const QString text = reply->value(u"result").toObject().value(u"content").toArray().at(0).toObject().value(u"text").toString();
    // The text is itself JSON. An object with an error key gives that message; a result such as {}
    // comes back as it was written.
    const auto failure = Json::parseObject(text.toUtf8());
    return failure && failure->contains(u"error") ? failure->value(u"error").toString() : text;
}

// A search held the window for all its length, and a burst of them for all theirs: it now runs
// on a worker over the text, while the window takes input, and still answers in order.
TEST_F(EditorContextServerTest, SearchesABufferOnAWorkerWhileTheWindowGoesOn)
{
    EditorDocument &document = addDocument(QStringLiteral("bomb.txt"));
    // The "!" at the end keeps $ from matching after 30,000 a's, so the pattern backtracks until
    // the search gives up.
    static_cast<void>(document.textStorage().replaceCharacters({0, 0}, QString(30'000, u'a') + u'!'));
    workspace->showInActivePane(document);
    const auto server = std::make_unique<EditorContextServer>(*workspace);
    SocketClient client(listen(*server));

    ASSERT_TRUE(client.send(findRequest(1, "(a+)+$", true) + '\n' + findRequest(2, "!", false) + '\n'));
    // qWaitFor() polls while running this thread's events. Seeing the flag up from here means that
    // a call is under way and the main thread is free at the same time.
    EXPECT_TRUE(QTest::qWaitFor([&] { return workspace->isRunningAgentTool; }, EventWaits::deadlineMs))
        << "the window runs its events while the search runs";
    EXPECT_EQ(answerText(client.readLine()), QStringLiteral("Argument “query” took too long to search; make it simpler."));
    EXPECT_TRUE(answerText(client.readLine()).contains(QStringLiteral("\"line\":1,")));
    EXPECT_FALSE(workspace->isRunningAgentTool);

    // An edit while the worker reads the text stops the search rather than waiting for it.
    ASSERT_TRUE(client.send(findRequest(3, "(a+)+$", true) + '\n'));
    // The edit has to fall inside the search; made earlier, it would just be part of the text that
    // is searched.
    ASSERT_TRUE(QTest::qWaitFor([&] { return workspace->isRunningAgentTool; }, EventWaits::deadlineMs));
    static_cast<void>(document.textStorage().replaceCharacters({0, 0}, QStringLiteral("b")));
    EXPECT_EQ(answerText(client.readLine()), QStringLiteral("“bomb.txt” changed while it was being searched; search again."));
}

// A line read without running the event loop, so that nothing the server hands the main thread
// runs meanwhile; none when nothing came in time.
std::optional<QByteArray> lineWithoutEvents(int descriptor)
{
    QByteArray line;
    // One byte at a time, so nothing after the line break is taken from the socket and a later
    // readLine() finds the next reply whole. The time limit applies to each byte, not to the line.
    for (char byte = 0; byte != '\n';) {
        pollfd readable{descriptor, POLLIN, 0};
        if (::poll(&readable, 1, EventWaits::deadlineMs) != 1 || ::recv(descriptor, &byte, 1, 0) != 1)
            return std::nullopt;
        line += byte;
    }
    return line.chopped(1);
}

// Calls that arrive faster than the window answers them wait in a queue of bounded length.
TEST_F(EditorContextServerTest, RefusesCallsPastTheWaitingLimitWithAReason)
{
    const auto server = makeServer({{QStringLiteral("open_tabs"), [](const QJsonObject &, Workspace &) {
                                         return std::expected<QJsonObject, EditorContextTools::Failure>(QJsonObject());
                                     }}});
    SocketClient client(listen(*server));
    const int past = 10;
    const int sent = int(EditorToolCallQueue::waitingLimit) + past;
    QByteArray burst;
    for (int id = 0; id < sent; ++id)
        burst += toolCallRequest(id, "open_tabs") + '\n';
    // The server answers a ping itself, in order: once it has, every call before it waits for
    // the main thread, which has run nothing yet.
    ASSERT_TRUE(client.send(burst + pingRequest(sent) + '\n'));
    // client.readLine() would run the event loop here and let the queue drain, and then fewer than
    // ten calls might be refused. The ping's reply is the first line to arrive, so the refusals
    // are read below with the other answers.
    ASSERT_EQ(lineWithoutEvents(client.descriptor()), pingReply(sent));

    const QString waiting = QStringLiteral("This window already has 256 tool calls waiting; wait for their answers "
                                           "before sending more.");
    QStringList answers;
    for (int id = 0; id < sent; ++id)
        answers << answerText(client.readLine());
    EXPECT_EQ(answers.count(waiting), past);
    EXPECT_EQ(answers.count(QStringLiteral("{}")), EditorToolCallQueue::waitingLimit);
}

constexpr char idleClientsPathVariable[] = "HALVENOR_TEST_IDLE_CLIENTS_SOCKET";
// Has to stay above the room the test leaves under its descriptor limit, or the table could not
// run full.
constexpr int idleClientCount = 300;

// Run in a process of its own by the test below: connects its clients, sends nothing, and
// keeps them until told to go.
TEST(EditorContextIdleClients, DISABLED_Connect)
{
    const QString path = qEnvironmentVariable(idleClientsPathVariable);
    // With disabled tests switched on this test would also run by itself; without the variable
    // there is no server to connect to, so it skips.
    if (path.isEmpty())
        GTEST_SKIP() << "started only by the idle clients test";
    rlimit limit = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    // The soft limit goes up to the hard one, since 300 sockets and the standard streams may not
    // fit under the inherited limit.
    limit.rlim_cur = limit.rlim_max;
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    std::vector<std::unique_ptr<SocketClient>> clients;
    for (int i = 0; i < idleClientCount; ++i)
        clients.push_back(std::make_unique<SocketClient>(path));
    // The parent waits for this line. stdout is a pipe here and therefore fully buffered, so
    // without the flush the text would stay in this process.
    std::printf("connected\n");
    std::fflush(stdout);
    // Reading blocks until the parent closes its end of stdin; the clients in the vector stay
    // connected until then.
    char go[8];
    static_cast<void>(std::fgets(go, sizeof go, stdin));
}

// The soft limit of the test's own descriptors, lowered for as long as it lives.
class DescriptorLimit {
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &m_before), 0);
        rlimit lowered = m_before;
        // The hard limit is left alone, because an ordinary process could not raise it again
        // afterwards.
        lowered.rlim_cur = soft;
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~DescriptorLimit() { ::setrlimit(RLIMIT_NOFILE, &m_before); }
    DescriptorLimit(const DescriptorLimit &) = delete;
    DescriptorLimit &operator=(const DescriptorLimit &) = delete;

private:
    rlimit m_before = {};
};

rlim_t openDescriptors()
{
    // Each open descriptor is an entry in this folder; QDir::System brings in those for sockets
    // and pipes.
    return rlim_t(QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size());
}

// Clients that connect and send nothing once filled the descriptor table: every accept failed,
// the server's thread spun on the listener, and the next save ended the program when a new
// thread found no descriptor for its wake-up pipe.
TEST_F(EditorContextServerTest, IdleClientsLeaveRoomForNewClientsAndForSaving)
{
    const auto server = makeServer();
    const QString path = listen(*server);
    // The clients live in another process, so their ends of the connections use up no descriptors
    // here and what is counted is what the server keeps.
    QProcess clients;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(idleClientsPathVariable, path);
    clients.setProcessEnvironment(environment);
    clients.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    clients.start(QCoreApplication::applicationFilePath(),
                  {"--gtest_filter=EditorContextIdleClients.DISABLED_Connect", "--gtest_also_run_disabled_tests"});
    ASSERT_TRUE(clients.waitForStarted(10'000));

    // Room for fewer clients than connect, and for more than the server keeps.
    const rlim_t before = openDescriptors();
    const DescriptorLimit limit(before + EditorContextConnections::clientLimit
                                + 2 * EditorContextConnections::reservedDescriptors);
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (said += clients.readAllStandardOutput()).contains("connected\n"); },
                                EventWaits::deadlineMs))
        << said.constData();

    EXPECT_TRUE(answersPing(path)) << "a new client is let in";
    EXPECT_LT(openDescriptors(), before + EditorContextConnections::clientLimit + EditorContextConnections::reservedDescriptors)
        << "the server keeps a window's worth of clients";
    // A save writes on a thread of its own, which needs descriptors for its wake-up pipe too.
    std::optional<QString> failure = QStringLiteral("never ran");
    // The thread writes failure without a lock; the main thread reads it after isFinished() is
    // true. It starts out holding a text, so a body that did not run fails the check too.
    QThread *saver = QThread::create([&] {
        const auto written = AtomicFile::write(root() + QStringLiteral("/saved.txt"), QByteArrayView("saved"));
        failure = written ? std::nullopt : std::optional(written.error().message);
    });
    saver->start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return saver->isFinished(); }, EventWaits::deadlineMs));
    delete saver;
    EXPECT_EQ(failure, std::nullopt);

    // Ends the child's fgets(), and with it the process and its connections.
    clients.closeWriteChannel();
    EXPECT_TRUE(clients.waitForFinished(30'000));
}

TEST_F(EditorContextServerTest, GoesOnWhenAClientLeavesDuringItsToolCall)
{
    int runs = 0;
    const auto server = makeServer({{QStringLiteral("open_tabs"), [&runs](const QJsonObject &, Workspace &) {
                                         ++runs;
                                         return std::expected<QJsonObject, EditorContextTools::Failure>(QJsonObject());
                                     }}});
    const QString path = listen(*server);
    {
        // Gone at the closing brace, with its call sent and no answer read.
        SocketClient leaving(path);
        ASSERT_TRUE(leaving.send(toolCallRequest(1, "open_tabs") + '\n'));
    }
    ASSERT_TRUE(QTest::qWaitFor([&runs] { return runs == 1; }, EventWaits::deadlineMs));
    // Lets what the finished call posted run, so that the reply to the absent client has been
    // dealt with before the next client asks.
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_TRUE(answersPing(path));
}

TEST_F(EditorContextServerTest, IsNotOfferedInTheStoreEdition)
{
    Edition::setCurrent(Edition::store);
    const auto server = makeServer();
    const auto path = server->start();
    // The edition is global, so it is put back before the first check: a failed ASSERT returns at
    // once and would leave later tests in the store edition.
    Edition::setCurrent(Edition::directDownload);
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(),
              QStringLiteral("The Claude Code bridge is not available in the store edition of Halvenor."));
}

TEST_F(EditorContextServerTest, GivesTheWindowItsSocketPathAndAnnouncesTheFirstBind)
{
    QSignalSpy changes(workspace.get(), &Workspace::changed);
    // Asking for the path is what starts the server; no start() is called here.
    const std::optional<QString> path = workspace->editorContextSocketPath();
    ASSERT_TRUE(path);
    EXPECT_EQ(workspace->editorContext().socketPath(), path);
    EXPECT_EQ(changes.count(), 0) << "announced on the next turn, not inside the call";
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(changes.count(), 1);

    // A second call finds the server listening and announces nothing more.
    EXPECT_EQ(workspace->editorContextSocketPath(), path);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(answersPing(*path));
}

} // namespace
