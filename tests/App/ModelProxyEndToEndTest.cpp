// The model proxy reached as a new user would: run with terminals switched on in the
// preferences and the stand-in proxy configured, a New Terminal starts it, the Terminal menu
// and the status bar's "Proxy" badge stop and start it, and quitting stops it.

#include "StatusBarPicture.h"
#include "TerminalEndToEndFixture.h"

#include "Core/Proxy/ProxyProbes.h"

#include <QFileInfo>
#include <QTcpServer>

#include <unistd.h>

namespace ModelProxyEndToEndTests {

using namespace std::chrono_literals;

class ModelProxyEndToEndTest : public TerminalEndToEndFixture {
protected:
    void SetUp() override
    {
        TerminalEndToEndFixture::SetUp();
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost);
        port = probe.serverPort();
    }

    // Follow the terminals, with the stand-in as the proxy program.
    void writeProxySettings() const
    {
        const QString config = pathFor(QStringLiteral("cpa/config.yaml"));
        writeTestFile(config, "port: " + QByteArray::number(port) + "\n");
        const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/halvenor");
        writeTestFile(folder + QStringLiteral("/com.halvenor.editor.json"),
                      QStringLiteral(R"({"showWelcomeOnLaunch": false, "appearance": "light",
                                         "proxyFollowsTerminals": true, "proxyExecutablePath": "%1",
                                         "proxyConfigPath": "%2"})")
                          .arg(QStringLiteral(HALVENOR_FAKE_MODEL_PROXY), config)
                          .toUtf8());
    }

    static QString pidFile()
    {
        return qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/Halvenor/proxy.pid");
    }

    // The proxy the program started, once it listens and its id is on record.
    std::optional<pid_t> runningProxy() const
    {
        if (!QFileInfo::exists(pidFile()) || !ProxyProbes::isListening(port))
            return std::nullopt;
        const QByteArray recorded = readTestFile(pidFile());
        const std::optional<pid_t> listener = ProxyProbes::listenerPID(port);
        if (recorded.contains('\n') || !listener || *listener != recorded.toInt()
            || !ProxyProbes::isRunning(*listener, QStringLiteral(HALVENOR_FAKE_MODEL_PROXY)))
            return std::nullopt;
        return listener;
    }

    // Until the proxy's process ended and its id is off the record.
    bool waitUntilStopped(pid_t pid) const
    {
        const int pidfd = ProxyProbes::openPidfd(pid);
        const bool ended = ProxyProbes::awaitEnd(pidfd, 30s);
        if (pidfd >= 0)
            ::close(pidfd);
        return ended && waitUntil([] { return !QFileInfo::exists(pidFile()); });
    }

    // Where the badge's dot is: just right of the bar's last divider.
    std::optional<QPoint> badge(const QString &window) const
    {
        const std::optional<QImage> shown = display.grab(window);
        if (!shown)
            return std::nullopt;
        const QList<int> dividers = StatusBarPicture::dividersFromRight(*shown);
        if (dividers.size() < StatusBarPicture::badgeCount)
            return std::nullopt;
        return QPoint(dividers.first() + StatusBarStyle::spacing + 6, shown->height() - StatusBarStyle::height / 2);
    }

    // Whether the badge shows a green dot: some pixel near its start much greener than red.
    bool showsGreenDot(const QString &window) const
    {
        const std::optional<QImage> shown = display.grab(window);
        const std::optional<QPoint> at = badge(window);
        if (!shown || !at)
            return false;
        for (int x = at->x() - 8; x < at->x() + 12; ++x)
            for (int y = at->y() - 4; y <= at->y() + 4; ++y) {
                const QColor colour = shown->pixelColor(x, y);
                if (colour.green() > 120 && colour.green() > colour.red() + 60 && colour.green() > colour.blue() + 40)
                    return true;
            }
        return false;
    }

    void openTerminalMenuAndPress(const QString &window, const QString &mnemonic)
    {
        const qsizetype windows = visibleWindows().size();
        typeInto(window, {QStringLiteral("alt+t")});
        ASSERT_TRUE(waitForMoreWindowsThan(windows)) << "the menu opens";
        press({mnemonic});
        ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == windows; })) << "the menu closes";
    }

    // A proxy left by a failed run of the test is ended with it.
    void TearDown() override
    {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(5000);
        }
        if (const std::optional<pid_t> left = ProxyProbes::listenerPID(port))
            if (ProxyProbes::isRunning(*left, QStringLiteral(HALVENOR_FAKE_MODEL_PROXY))) {
                const int pidfd = ProxyProbes::openPidfd(*left);
                ProxyProbes::wait(pidfd, 0ms);
                if (pidfd >= 0)
                    ::close(pidfd);
            }
        TerminalEndToEndFixture::TearDown();
    }

    int port = 0;
};

TEST_F(ModelProxyEndToEndTest, ANewTerminalStartsItTheMenuAndBadgeSwitchItAndQuittingStopsIt)
{
    writeProxySettings();
    // An id on record that is not the proxy: forgotten at start, and never signalled.
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("100")});
    ASSERT_TRUE(sleeper.waitForStarted());
    writeTestFile(pidFile(), QByteArray::number(sleeper.processId()));

    launchWithShell({});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return badge(*window).has_value(); })) << "the bar shows the badges";
    ASSERT_TRUE(waitUntil([] { return !QFileInfo::exists(pidFile()); })) << "the planted id is forgotten";
    EXPECT_FALSE(ProxyProbes::isListening(port)) << "no terminal yet, no proxy";

    // Terminal ▸ New Terminal.
    typeInto(*window, {QStringLiteral("super+shift+n")});
    ASSERT_TRUE(waitUntil([&] { return loginShell().has_value(); }));
    std::optional<pid_t> proxy;
    ASSERT_TRUE(waitUntil([&] { return (proxy = runningProxy()).has_value(); })) << "the first terminal starts it";
    ASSERT_TRUE(waitUntil([&] { return showsGreenDot(*window); }));
    display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), *window, QStringLiteral("300"),
                     QStringLiteral("200")});
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("model-proxy-running"));

    // Terminal ▸ Stop Model Proxy, then Terminal ▸ Start Model Proxy, from the editor: the
    // terminal keeps Alt for its shell.
    typeInto(*window, {QStringLiteral("super+shift+grave")});
    openTerminalMenuAndPress(*window, QStringLiteral("p"));
    ASSERT_TRUE(waitUntilStopped(*proxy)) << "the menu stops it";
    ASSERT_TRUE(waitUntil([&] { return !showsGreenDot(*window); }));
    openTerminalMenuAndPress(*window, QStringLiteral("p"));
    ASSERT_TRUE(waitUntil([&] { return (proxy = runningProxy()).has_value(); })) << "the menu starts it again";

    // The badge: a click stops it, another starts it.
    const std::optional<QPoint> at = badge(*window);
    ASSERT_TRUE(at);
    ASSERT_TRUE(waitUntil([&] { return showsGreenDot(*window); }));
    click(*window, at->x() + 10, at->y());
    ASSERT_TRUE(waitUntilStopped(*proxy)) << "the badge stops it";
    click(*window, at->x() + 10, at->y());
    ASSERT_TRUE(waitUntil([&] { return (proxy = runningProxy()).has_value(); })) << "the badge starts it";

    typeInto(*window, {QStringLiteral("ctrl+q")});
    ASSERT_TRUE(first.waitForFinished(30000));
    EXPECT_TRUE(waitUntilStopped(*proxy)) << "quitting stops it";
    EXPECT_EQ(sleeper.state(), QProcess::Running) << "the planted id's process is left alone";
    sleeper.kill();
    sleeper.waitForFinished();
}

} // namespace ModelProxyEndToEndTests
