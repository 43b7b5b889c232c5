// Clients of the window's editor-tools socket that try to take the window, in the real program
// under a desktop's descriptor limit: idle connections by the thousand, searches built to run
// for ever, and files no editor can open. The person's typing and saving go on through all of it.

#include "EndToEndFixture.h"

#include "Platform/AppPaths.h"
#include "Platform/Json.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonObject>

#include <memory>
#include <vector>

#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// One connection to the socket, speaking newline-framed JSON-RPC as `nc -U` relays it.
class ToolsClient {
public:
    explicit ToolsClient(const QString &path)
    {
        const QByteArray encoded = QFile::encodeName(path);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, encoded.constData(), size_t(std::min<qsizetype>(encoded.size(), 107)));
        m_descriptor = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_descriptor >= 0 && ::connect(m_descriptor, reinterpret_cast<const sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_descriptor);
            m_descriptor = -1;
        }
    }
    ~ToolsClient()
    {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    ToolsClient(const ToolsClient &) = delete;
    ToolsClient &operator=(const ToolsClient &) = delete;

    bool isConnected() const { return m_descriptor >= 0; }

    bool call(int id, const QString &tool, const QJsonObject &arguments)
    {
        const QJsonObject request{{"jsonrpc", "2.0"},
                                  {"id", id},
                                  {"method", "tools/call"},
                                  {"params", QJsonObject{{"name", tool}, {"arguments", arguments}}}};
        const QByteArray line = Json::writeCompact(request) + '\n';
        return ::send(m_descriptor, line.constData(), size_t(line.size()), MSG_NOSIGNAL) == line.size();
    }

    // The replies that have come so far, each a whole line.
    QList<QJsonObject> replies()
    {
        char buffer[65536];
        for (;;) {
            const ssize_t count = ::recv(m_descriptor, buffer, sizeof buffer, MSG_DONTWAIT);
            if (count <= 0)
                break;
            m_received.append(buffer, count);
        }
        QList<QJsonObject> whole;
        for (qsizetype end = m_received.indexOf('\n'); end >= 0; end = m_received.indexOf('\n')) {
            if (const auto reply = Json::parseObject(m_received.left(end)))
                whole << *reply;
            m_received.remove(0, end + 1);
        }
        m_replies << whole;
        return m_replies;
    }

private:
    int m_descriptor = -1;
    QByteArray m_received;
    QList<QJsonObject> m_replies;
};

class HostileClientsEndToEndTest : public EndToEndFixture {
protected:
    // The program as a desktop session starts it: at most 1,024 open descriptors.
    void launchUnderDescriptorLimit(const QStringList &arguments)
    {
        first.setProcessEnvironment(display.environment());
        first.setWorkingDirectory(work());
        first.start(QStringLiteral("/bin/sh"), QStringList{QStringLiteral("-c"), QStringLiteral("ulimit -n 1024 2>/dev/null; exec \"$0\" \"$@\""),
                                                           QString::fromLocal8Bit(HALVENOR_BINARY)}
                                                   + arguments);
        ASSERT_TRUE(first.waitForStarted(10000));
    }

    // The window's socket. It listens once something asks for it, as a terminal does for its
    // shell's environment: Terminal ▸ Show Terminal, then the keyboard back to the document.
    std::optional<QString> socket(const QString &window)
    {
        typeInto(window, {QStringLiteral("ctrl+alt+grave")});
        std::optional<QString> found = listening();
        click(window, 300, 200);
        return found;
    }
    std::optional<QString> listening() const
    {
        const std::expected<QString, AppPaths::Error> runtime = AppPaths::runtime();
        if (!runtime)
            return std::nullopt;
        std::optional<QString> found;
        static_cast<void>(waitUntil([&] {
            const QStringList names = QDir(*runtime + QStringLiteral("/halvenor-mcp")).entryList({QStringLiteral("*.sock")}, QDir::System);
            if (!names.isEmpty())
                found = *runtime + QStringLiteral("/halvenor-mcp/") + names.first();
            return found.has_value();
        }));
        return found;
    }

    std::optional<QString> openNotes(const QByteArray &text)
    {
        m_notes = writeFile(QStringLiteral("notes.txt"), text);
        launchUnderDescriptorLimit({QStringLiteral("notes.txt")});
        std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt — Halvenor$"));
        if (window && !waitUntilPainted(*window))
            return std::nullopt;
        return window;
    }

    // Types at the top of the document and saves: true once the file on disk holds it.
    bool typeAndSave(const QString &window, const QString &typed, const QByteArray &before)
    {
        typeInto(window, {QStringLiteral("ctrl+Home"), typed, QStringLiteral("ctrl+s")});
        return waitUntil([&] { return contents(m_notes) == typed.toUtf8() + before; }, 60000);
    }

    static QString replyText(const QJsonObject &reply)
    {
        return reply.value(u"result")[u"content"].toArray().first()[u"text"].toString();
    }

    QString m_notes;
};

TEST_F(HostileClientsEndToEndTest, IdleClientsPastTheDescriptorLimitDoNotCostTheSave)
{
    // This test itself holds more than a thousand connections.
    rlimit limit = {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, 4096);
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < 1200)
        GTEST_SKIP() << "this machine allows " << limit.rlim_cur << " descriptors, too few to hold 1,100 clients";

    const std::optional<QString> window = openNotes("hello\n");
    ASSERT_TRUE(window) << shownTitles() << first.readAllStandardError().toStdString();
    const std::optional<QString> path = socket(*window);
    ASSERT_TRUE(path) << "the window listens for its editor tools";

    std::vector<std::unique_ptr<ToolsClient>> idle;
    for (int made = 0; made < 1100; ++made)
        idle.push_back(std::make_unique<ToolsClient>(*path));
    EXPECT_TRUE(typeAndSave(*window, QStringLiteral("abc"), "hello\n")) << contents(m_notes).toStdString();
    EXPECT_EQ(first.state(), QProcess::Running) << first.readAllStandardError().toStdString();

    // A client that asks something is still answered.
    ToolsClient asking(*path);
    ASSERT_TRUE(asking.isConnected());
    ASSERT_TRUE(asking.call(1, QStringLiteral("open_tabs"), {}));
    EXPECT_TRUE(waitUntil([&] { return !asking.replies().isEmpty(); }));
    if (!asking.replies().isEmpty()) {
        EXPECT_TRUE(replyText(asking.replies().first()).contains(QStringLiteral("notes.txt")))
            << Json::writeCompact(asking.replies().first()).toStdString();
    }
}

TEST_F(HostileClientsEndToEndTest, RunawaySearchesLeaveTheKeyboardToThePerson)
{
    const QByteArray text = QByteArray(28, 'a') + "b\n";
    const std::optional<QString> window = openNotes(text);
    ASSERT_TRUE(window) << shownTitles() << first.readAllStandardError().toStdString();
    const std::optional<QString> path = socket(*window);
    ASSERT_TRUE(path);

    ToolsClient agent(*path);
    ASSERT_TRUE(agent.isConnected());
    constexpr int calls = 20;
    for (int id = 1; id <= calls; ++id)
        ASSERT_TRUE(agent.call(id, QStringLiteral("find_in_buffer"), {{"query", "(a|aa)+$"}, {"regex", true}}));
    EXPECT_TRUE(typeAndSave(*window, QStringLiteral("xyz"), text)) << contents(m_notes).toStdString();
    // Every call is answered, each as its own failure or result: none is dropped.
    EXPECT_TRUE(waitUntil([&] { return agent.replies().size() == calls; }, 120000)) << agent.replies().size();
}

TEST_F(HostileClientsEndToEndTest, FilesNoEditorCanOpenAreRefusedWithoutAQuestion)
{
    const QString fifo = pathFor(QStringLiteral("pipe"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const std::optional<QString> window = openNotes("hello\n");
    ASSERT_TRUE(window) << shownTitles() << first.readAllStandardError().toStdString();
    const std::optional<QString> path = socket(*window);
    ASSERT_TRUE(path);
    const qsizetype shown = visibleWindows().size();

    ToolsClient agent(*path);
    ASSERT_TRUE(agent.isConnected());
    const QStringList refused{QStringLiteral("/dev/zero"), fifo};
    for (int id = 0; id < refused.size(); ++id)
        ASSERT_TRUE(agent.call(id + 1, QStringLiteral("open_file"), {{"path", refused[id]}}));
    ASSERT_TRUE(waitUntil([&] { return agent.replies().size() == refused.size(); })) << agent.replies().size();
    for (const QJsonObject &reply : agent.replies())
        EXPECT_TRUE(reply.value(u"result")[u"isError"].toBool()) << Json::writeCompact(reply).toStdString();
    EXPECT_EQ(visibleWindows().size(), shown) << "no alert came up: " << shownTitles();
    EXPECT_TRUE(typeAndSave(*window, QStringLiteral("abc"), "hello\n")) << contents(m_notes).toStdString();
}

} // namespace
