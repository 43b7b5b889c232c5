/*
 * Exercises the passing of file paths from a later launch to an instance that is already listening
 * on a local socket. InstanceMessage is tested on bytes alone, then InstanceChannel on real
 * sockets, where handOver sends and pathsReceived delivers. Because handOver blocks while the
 * channel needs the main thread's event loop, the sender runs on another thread or in a child
 * process. A HandOverResult has three outcomes: true when the paths were accepted, false when
 * nobody listens, and an error when the request was refused.
 */
#include "Platform/InstanceChannel.h"
#include "Platform/InstanceMessage.h"

#include "support/IsolatedTest.h"

#include <QEventLoop>
#include <QFile>
#include <QLocalSocket>
#include <QPointer>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <future>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using HandOverResult = std::expected<bool, InstanceChannelError>;

class InstanceChannelTest : public IsolatedTest {
protected:
    // The runtime folder lies inside the test's own root, so the tests never meet the socket of a
    // real instance.
    QString socketPath() const { return pathFor(QStringLiteral("runtime/com.halvenor.editor.socket")); }

    // The sending side blocks, so it runs beside the event loop that the listening side needs.
    HandOverResult handOverWhileListening(const QStringList &paths)
    {
        // On the main thread handOver would wait for an answer that only this thread's event loop
        // can produce.
        std::future<HandOverResult> result = std::async(std::launch::async, [this, paths] {
            return InstanceChannel::handOver(socketPath(), paths);
        });
        // The wait of 5 ms paces the loop: each round gives the sender a moment to finish and then
        // lets the channel handle what has arrived.
        while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
            QCoreApplication::processEvents();
        return result.get();
    }
};

TEST_F(InstanceChannelTest, TheDefaultSocketLivesInThePrivateRuntimeFolder)
{
    const std::expected<QString, InstanceChannelError> path = InstanceChannel::defaultSocketPath();
    ASSERT_TRUE(path) << path.error().message.toStdString();
    EXPECT_EQ(*path, socketPath());
}

TEST_F(InstanceChannelTest, RequestsCarryAnyAbsolutePathAndRefuseEverythingElse)
{
    // A space, a non-ASCII letter and a line break are all legal in a file name, so the format
    // cannot rely on any of them as a separator.
    const QStringList odd{QStringLiteral("/tmp/a b/ç.txt"), QStringLiteral("/tmp/line\nbreak"), QStringLiteral("/")};
    const QByteArray whole = InstanceMessage::request(odd);
    EXPECT_EQ(InstanceMessage::readRequest(whole), std::optional(std::expected<QStringList, InstanceChannelError>(odd)));
    // readRequest returns an optional around an expected. An empty optional means that more bytes
    // are needed, and every proper prefix, the empty one included, has to give that rather than an
    // error or a shortened list.
    for (qsizetype cut = 0; cut < whole.size(); ++cut)
        EXPECT_FALSE(InstanceMessage::readRequest(whole.left(cut)).has_value()) << cut;
    EXPECT_EQ(InstanceMessage::readRequest(InstanceMessage::request({})),
              std::optional(std::expected<QStringList, InstanceChannelError>(QStringList())));
    // Trailing and doubled slashes and "." steps are dropped, so "//home/a/./proj//notes.txt"
    // becomes "/home/a/proj/notes.txt". The ".." in "/a/../b" stays, because if /a is a symbolic
    // link the path need not mean "/b".
    EXPECT_EQ(InstanceMessage::readRequest(InstanceMessage::request(
                  {QStringLiteral("/home/a/proj/"), QStringLiteral("//home/a/./proj//notes.txt"), QStringLiteral("/a/../b")})),
              std::optional(std::expected<QStringList, InstanceChannelError>(
                  {QStringLiteral("/home/a/proj"), QStringLiteral("/home/a/proj/notes.txt"), QStringLiteral("/a/../b")})))
        << "a path is read as its sender meant it, \"..\" left to the file system";

    // One relative path refuses the whole request, even beside a good one. Foreign bytes and bytes
    // after the end are refused as well. The last row is a 16-byte header followed by requestLimit
    // more bytes, so it passes the limit and has to be refused instead of being waited on as
    // unfinished.
    const struct {
        QByteArray bytes;
        const char *message;
    } refused[] = {
        {InstanceMessage::request({QStringLiteral("notes.txt")}), "Halvenor opens only absolute paths; “notes.txt” is not one."},
        {InstanceMessage::request({QStringLiteral("/ok"), QStringLiteral("../up")}), "Halvenor opens only absolute paths; “../up” is not one."},
        {QByteArrayLiteral("GET / HTTP/1.1\r\n"), "The running Halvenor did not understand the request."},
        {InstanceMessage::request({QStringLiteral("/ok")}) + "more", "The running Halvenor did not understand the request."},
        {QByteArrayLiteral("halvenor-open 1\n") + QByteArray(InstanceMessage::requestLimit, 'a'),
         "The list of files is too long to hand over."},
    };
    for (const auto &row : refused) {
        const auto read = InstanceMessage::readRequest(row.bytes);
        // Both parts count: the optional holds an answer, and that answer is an error.
        ASSERT_TRUE(read && !*read) << row.message;
        EXPECT_EQ(read->error().message, QString::fromUtf8(row.message));
    }

    // The line break in the message comes back as a space, so an error always fits on one line of
    // the reply.
    const InstanceChannelError error{QStringLiteral("two\nlines")};
    EXPECT_EQ(InstanceMessage::readReply(InstanceMessage::reply(std::unexpected(error))),
              std::optional(std::expected<void, InstanceChannelError>(std::unexpected(InstanceChannelError{QStringLiteral("two lines")}))));
    EXPECT_EQ(InstanceMessage::readReply(InstanceMessage::reply({})), std::optional(std::expected<void, InstanceChannelError>()));
    // A bare "ok" is still incomplete, so a reply cut short is not taken for success.
    EXPECT_FALSE(InstanceMessage::readReply("ok").has_value());
}

TEST_F(InstanceChannelTest, ALaterLaunchHandsItsPathsToTheListeningInstance)
{
    // With no socket there yet the result is false, not an error.
    EXPECT_EQ(InstanceChannel::handOver(socketPath(), {QStringLiteral("/x")}), HandOverResult(false))
        << "nobody listens yet";

    InstanceChannel channel(socketPath());
    ASSERT_TRUE(channel.listen());
    // The spy has to be connected before the hand-over, or the signal would be missed.
    QSignalSpy received(&channel, &InstanceChannel::pathsReceived);
    const QStringList paths{QStringLiteral("/home/a/notes.txt"), QStringLiteral("/home/a/project")};
    EXPECT_EQ(handOverWhileListening(paths), HandOverResult(true));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received.at(0).at(0).toStringList(), paths);

    const HandOverResult refused = handOverWhileListening({QStringLiteral("relative.txt")});
    // This tests for the error state; HandOverResult(false) holds a value and would fail here.
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, QStringLiteral("Halvenor opens only absolute paths; “relative.txt” is not one."));
    EXPECT_EQ(received.count(), 1) << "a refused request opens nothing";

    // Only the group and other bits are compared, and none of them may be set, so just the owner
    // can reach the socket.
    EXPECT_EQ(QFile::permissions(socketPath()) & (QFile::ReadGroup | QFile::WriteGroup | QFile::ReadOther | QFile::WriteOther),
              QFile::Permissions());
}

// A receiver that asks the person first (a modal question runs an event loop of its own) lets
// the sender hang up meanwhile. The sender has its answer before that, the connection outlives
// the question and goes after it, and the channel goes on listening.
TEST_F(InstanceChannelTest, AReceiverRunningAnEventLoopOfItsOwnOutlivesTheConnection)
{
    InstanceChannel channel(socketPath());
    ASSERT_TRUE(channel.listen());
    std::future<HandOverResult> sender;
    QList<QStringList> received;
    int answeredFirst = 0;
    int closedMeanwhile = 0;
    QObject::connect(&channel, &InstanceChannel::pathsReceived, &channel, [&](const QStringList &paths) {
        received << paths;
        // This wait blocks the main thread, so no event is handled during it. The sender can
        // become ready only if its answer was sent before the signal was emitted.
        if (sender.wait_for(std::chrono::seconds(2)) == std::future_status::ready)
            ++answeredFirst;
        // The QPointers turn null when a socket is deleted, so the checks below can run safely
        // after a connection has gone.
        QList<QPointer<QLocalSocket>> connections;
        for (QLocalSocket *connection : channel.findChildren<QLocalSocket *>())
            connections << connection;
        const auto allClosed = [&] {
            return std::ranges::all_of(connections, [](const QPointer<QLocalSocket> &each) {
                return !each || each->state() == QLocalSocket::UnconnectedState;
            });
        };
        // Stands in for the modal question: it keeps running until a 5 ms poll sees every
        // connection closed or deleted.
        QEventLoop question;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &question, [&] {
            if (allClosed())
                question.quit();
        });
        poll.start(5);
        // Ends the question even if a connection never closes. The check after exec() then leaves
        // closedMeanwhile short and the test fails instead of hanging.
        QTimer::singleShot(InstanceChannel::answerTimeoutMs * 2, &question, &QEventLoop::quit);
        question.exec();
        if (allClosed())
            ++closedMeanwhile;
    });
    const int rounds = 5;
    for (int round = 0; round < rounds; ++round) {
        const QStringList paths{QStringLiteral("/home/a/%1.bin").arg(round)};
        sender = std::async(std::launch::async, [this, paths] { return InstanceChannel::handOver(socketPath(), paths); });
        // Waiting for the sender as well as for the paths keeps sender.get() below from blocking
        // the thread that runs the event loop.
        ASSERT_TRUE(QTest::qWaitFor([&] {
            return received.size() == round + 1 && sender.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        })) << round;
        EXPECT_EQ(sender.get(), HandOverResult(true)) << round;
        EXPECT_EQ(received.last(), paths);
        // Connections are the channel's children, so an empty list shows that none is left over
        // for the next round.
        EXPECT_TRUE(QTest::qWaitFor([&] { return channel.findChildren<QLocalSocket *>().isEmpty(); }))
            << "a finished connection goes once the question is answered";
    }
    EXPECT_EQ(answeredFirst, rounds) << "the sender was answered before the receiver began";
    EXPECT_EQ(closedMeanwhile, rounds) << "each question outlasted its connection";
    EXPECT_TRUE(channel.isListening());
}

// A long list (a whole folder's files) is answered before the receiver starts on it, however
// long the receiver then takes: the sender ends at once with its answer and never waits on the
// opening of the files.
TEST_F(InstanceChannelTest, ALongListIsAnsweredBeforeTheReceiverStartsOnIt)
{
    InstanceChannel channel(socketPath());
    ASSERT_TRUE(channel.listen());
    // 2000 paths of at least 59 characters make a request of well over 100 KB, which need not
    // arrive in a single read.
    QStringList paths;
    for (int index = 0; index < 2000; ++index)
        paths << QStringLiteral("/home/someone/projects/a-fairly-long-folder-name/file-%1.txt").arg(index);
    std::future<HandOverResult> sender;
    QStringList received;
    bool answeredFirst = false;
    QObject::connect(&channel, &InstanceChannel::pathsReceived, &channel, [&](const QStringList &handed) {
        // The main thread is blocked here too, so a ready sender proves that the whole answer had
        // gone out earlier.
        answeredFirst = sender.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
        received = handed;
    });
    sender = std::async(std::launch::async, [this, paths] { return InstanceChannel::handOver(socketPath(), paths); });
    // The limit of 30 seconds leaves room for the 10 seconds that the receiver may spend waiting.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !received.isEmpty(); }, 30'000));
    EXPECT_TRUE(answeredFirst) << "the sender had its answer before the receiver began";
    EXPECT_EQ(sender.get(), HandOverResult(true));
    EXPECT_EQ(received, paths);
}

TEST_F(InstanceChannelTest, ASocketLeftByACrashedRunIsReplaced)
{
    // A crashed run leaves its socket file behind with nobody listening on it.
    const int stale = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socketPath());
    // No terminator is copied; the zeroed structure supplies it. The path has to be shorter than
    // sun_path.
    std::memcpy(address.sun_path, path.constData(), path.size());
    ASSERT_EQ(::bind(stale, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
    ::close(stale);
    // Closing a bound socket does not remove its file, which is exactly the leftover this test
    // needs.
    ASSERT_TRUE(QFile::exists(socketPath()));

    // A file without a listener counts as nobody listening, so the caller gets false and can start
    // listening itself.
    EXPECT_EQ(InstanceChannel::handOver(socketPath(), {QStringLiteral("/x")}), HandOverResult(false));
    InstanceChannel channel(socketPath());
    ASSERT_TRUE(channel.listen());
    EXPECT_EQ(handOverWhileListening({QStringLiteral("/x")}), HandOverResult(true));
}

TEST_F(InstanceChannelTest, ASenderRunningAsAnotherUserIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can run the sender as another user";
    InstanceChannel channel(socketPath());
    ASSERT_TRUE(channel.listen());
    QSignalSpy received(&channel, &InstanceChannel::pathsReceived);
    // Open the way to the socket, so that only the peer check stands between the other user
    // and the instance.
    const QString processRoot = TestEnvironment::processRoot();
    const QFile::Permissions processRootWas = QFile::permissions(processRoot);
    // The guard restores the shared process folder on every way out, including a failed ASSERT.
    const auto restore = qScopeGuard([&] { QFile::setPermissions(processRoot, processRootWas); });
    // The execute bit on a folder lets others pass through it without letting them list it.
    for (const QString &folder : {processRoot, root(), pathFor(QStringLiteral("runtime"))})
        QFile::setPermissions(folder, QFile::permissions(folder) | QFile::ExeGroup | QFile::ExeOther);
    QFile::setPermissions(socketPath(), QFile::Permissions(0x7777));

    // Both byte arrays are built before the fork, so the child has no need to allocate memory.
    const QByteArray path = QFile::encodeName(socketPath());
    const QByteArray request = InstanceMessage::request({QStringLiteral("/etc/shadow")});
    const pid_t child = ::fork();
    // The group is changed first, because after giving up root with setuid the process may no
    // longer change it. Each step that fails leaves with its own exit code, which the parent
    // reports.
    if (child == 0) {
        // Only plain system calls in the forked child.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0)
            ::_exit(2);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), path.size());
        if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(3);
        if (::write(fd, request.constData(), request.size()) != request.size())
            ::_exit(4);
        // One byte is held back so that the text stays terminated. A refusal needs more than the
        // six characters of "error ", so an error without a message does not count.
        char answer[128] = {};
        const ssize_t got = ::read(fd, answer, sizeof answer - 1);
        ::_exit(got > 6 && std::strncmp(answer, "error ", 6) == 0 ? 0 : 5);
    }
    int status = 0;
    // WNOHANG keeps the parent's event loop turning, and the channel needs that loop to answer the
    // child.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no user switch, 3: no connection, 4: no write, 5: not refused";
    // Handles events still waiting, so that a late pathsReceived would be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(received.count(), 0);
}

} // namespace
