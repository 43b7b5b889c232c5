// The window's editor tools reached as a new user would: the configuration copied from the
// status bar's "MCP" badge, handed to the official MCP client, which then lists, types into and
// reads the terminal the window shows; and the badge switching the tools off and on again.

#include "StatusBarPicture.h"
#include "TerminalEndToEndFixture.h"

#include "Platform/Json.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace {

class EditorToolsEndToEndTest : public TerminalEndToEndFixture {
protected:
    static QString clientFolder() { return QStringLiteral(HALVENOR_SOURCE_DIR "/tests/mcp-client"); }

    // The middle of the badge's button, just right of the last divider of the bar.
    std::optional<QPoint> badge(const QString &window) const
    {
        const std::optional<QImage> shown = display.grab(window);
        if (!shown)
            return std::nullopt;
        const QList<int> dividers = StatusBarPicture::dividersFromRight(*shown);
        if (dividers.size() <= StatusBarPicture::badgeCount)
            return std::nullopt;
        return QPoint(dividers.at(StatusBarPicture::badgeCount - 1) + StatusBarStyle::spacing + 12,
                      shown->height() - StatusBarStyle::height / 2);
    }
    void clickBadge(const QString &window, int button)
    {
        const std::optional<QPoint> at = badge(window);
        ASSERT_TRUE(at);
        ASSERT_TRUE(display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window,
                                     QString::number(at->x()), QString::number(at->y()), QStringLiteral("click"),
                                     QString::number(button)}));
    }
    std::optional<QString> clipboard() const
    {
        QProcess xclip;
        xclip.setProcessEnvironment(display.environment());
        xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
        if (!xclip.waitForFinished(10000) || xclip.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(xclip.readAllStandardOutput());
    }
    // The official SDK client in `mode`, its server the command of the configuration: its report,
    // or none when it failed.
    std::optional<QJsonObject> runClient(const QStringList &modeArguments, const QJsonObject &server)
    {
        QStringList arguments{clientFolder() + QStringLiteral("/client.mjs")};
        arguments << modeArguments << server.value(u"command").toString();
        for (const QJsonValue &argument : server.value(u"args").toArray())
            arguments << argument.toString();
        QProcess client;
        client.setWorkingDirectory(clientFolder());
        client.start(QStringLiteral("/usr/bin/node"), arguments);
        EXPECT_TRUE(client.waitForFinished(60000));
        if (client.exitStatus() != QProcess::NormalExit || client.exitCode() != 0)
            return std::nullopt;
        const auto report = Json::parseObject(client.readAllStandardOutput().trimmed());
        return report ? std::optional(*report) : std::nullopt;
    }
};

TEST_F(EditorToolsEndToEndTest, AnAgentGivenTheCopiedConfigurationTypesIntoTheTerminalAndTheBadgeSwitchesIt)
{
    ASSERT_TRUE(QFileInfo::exists(clientFolder() + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        << "the MCP SDK client is missing: run scripts/install-deps";
    writeSettings(QStringLiteral("light"));
    writeFile(QStringLiteral("abcd.txt"), "abcd\n");
    launchWithShell({QStringLiteral("abcd.txt")});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^abcd\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntil([&] { return badge(*window).has_value(); })) << "the bar shows the badge";

    // Terminal ▸ Show Terminal.
    typeInto(*window, {QStringLiteral("ctrl+alt+grave")});
    ASSERT_TRUE(waitUntil([&] { return loginShell().has_value(); }));

    const qsizetype windows = visibleWindows().size();
    clickBadge(*window, 3);
    ASSERT_TRUE(waitForMoreWindowsThan(windows)) << "the badge's menu opens";
    screenshot(QStringLiteral("editor-tools-badge-menu"));
    // Set Up Claude Code Integration…, then Copy MCP Config.
    press({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    ASSERT_TRUE(waitUntil([&] { return visibleWindows().size() == windows; })) << "the menu closes";
    std::optional<QJsonObject> configuration;
    ASSERT_TRUE(waitUntil([&] {
        if (const std::optional<QString> copied = clipboard())
            if (const auto parsed = Json::parseObject(copied->toUtf8())) {
                configuration = *parsed;
                return true;
            }
        return false;
    }));
    const QJsonObject server = configuration->value(u"mcpServers")[u"halvenor"].toObject();
    ASSERT_EQ(server.value(u"command").toString(), QStringLiteral("/usr/bin/nc"));
    const QString socket = server.value(u"args")[1].toString();
    ASSERT_TRUE(QFileInfo::exists(socket)) << socket.toStdString();

    const std::optional<QJsonObject> used =
        runClient({QStringLiteral("terminals"), QStringLiteral("echo hv-$((6*7))"), QStringLiteral("hv-42")}, server);
    ASSERT_TRUE(used);
    const QJsonArray terminals = used->value(u"listed")[u"answer"][u"terminals"].toArray();
    ASSERT_EQ(terminals.size(), 1);
    EXPECT_EQ(terminals[0][u"location"].toString(), QStringLiteral("panel"));
    EXPECT_TRUE(terminals[0][u"is_on_screen"].toBool());
    EXPECT_TRUE(used->value(u"sent")[u"answer"][u"pressed_enter"].toBool());
    const QString read = used->value(u"read")[u"answer"][u"text"].toString();
    // The answer's last line may be the echo itself when the shell has not printed its prompt
    // yet, so look for the whole line rather than for the line ends around it.
    EXPECT_TRUE(read.split(u'\n').contains(QStringLiteral("hv-42"))) << read.toStdString();
    display.xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), *window, QStringLiteral("300"),
                     QStringLiteral("200")});
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("editor-tools-terminal"));

    // Off: nothing can reach the window. On again: the same socket, and the agent reconnects.
    clickBadge(*window, 1);
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(socket); }));
    EXPECT_FALSE(runClient({QStringLiteral("check")}, server));
    clickBadge(*window, 1);
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(socket); }));
    const std::optional<QJsonObject> again = runClient({QStringLiteral("check")}, server);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->value(u"tools").toArray().size(), 14);
}

} // namespace
