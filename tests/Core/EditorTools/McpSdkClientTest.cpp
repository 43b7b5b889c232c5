#include "Core/EditorTools/EditorContextServer.h"
#include "Core/EditorTools/EditorContextTools.h"

#include "Core/Workspace/WorkspaceFixture.h"
#include "Platform/Json.h"
#include "support/EventWaits.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// The official MCP TypeScript SDK client, run by Node.js, reaches a window's server exactly as an
// agent's MCP configuration does: through "/usr/bin/nc -U <socket>" as its stdio server.
class McpSdkClientTest : public WorkspaceFixture {
protected:
    static QString clientFolder() { return QStringLiteral(HALVENOR_SOURCE_DIR "/tests/mcp-client"); }
};

TEST_F(McpSdkClientTest, ConnectsPingsListsTheToolsAndIsRefusedAnUnknownOne)
{
    // Missing parts fail the test rather than skip it: scripts/install-deps puts them in place.
    const QString node = QStringLiteral("/usr/bin/node");
    const QString netcat = QStringLiteral("/usr/bin/nc");
    ASSERT_TRUE(QFileInfo(node).isExecutable()) << "Node.js is missing: run scripts/install-deps";
    ASSERT_TRUE(QFileInfo(netcat).isExecutable()) << "netcat-openbsd is missing: run scripts/install-deps";
    ASSERT_TRUE(QFileInfo::exists(clientFolder() + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
        << "the MCP SDK client is missing: run scripts/install-deps (npm ci in tests/mcp-client)";

    const std::optional<QString> socket = workspace->editorContextSocketPath();
    ASSERT_TRUE(socket);

    QProcess client;
    client.setWorkingDirectory(clientFolder());
    client.setProcessChannelMode(QProcess::SeparateChannels);
    QSignalSpy finished(&client, &QProcess::finished);
    client.start(node, {clientFolder() + QStringLiteral("/client.mjs"), QStringLiteral("check"), netcat,
                        QStringLiteral("-U"), *socket});
    // The event loop runs meanwhile: tool calls are answered on the main thread.
    ASSERT_TRUE(finished.wait(EventWaits::deadlineMs));
    const QByteArray errors = client.readAllStandardError();
    ASSERT_EQ(client.exitStatus(), QProcess::NormalExit) << errors.constData();
    ASSERT_EQ(client.exitCode(), 0) << errors.constData();

    const auto report = Json::parseObject(client.readAllStandardOutput().trimmed());
    ASSERT_TRUE(report) << qPrintable(report.error().message);
    EXPECT_EQ(report->value(u"askedVersion").toString(), QStringLiteral("2025-11-25"));
    EXPECT_TRUE(report->value(u"sentInitialized").toBool());
    EXPECT_EQ(report->value(u"serverInfo").toObject(),
              (QJsonObject{{QStringLiteral("name"), QStringLiteral("halvenor")},
                           {QStringLiteral("version"), QStringLiteral(HALVENOR_VERSION)}}));
    EXPECT_EQ(Json::writeCompact(report->value(u"capabilities")), R"({"tools":{"listChanged":false}})");
    EXPECT_EQ(report->value(u"ping").toObject(), QJsonObject());

    QStringList names;
    for (const QJsonValue &name : report->value(u"tools").toArray())
        names.append(name.toString());
    QStringList catalogue;
    for (const EditorContextTools::Tool &tool : EditorContextTools::catalogue())
        catalogue.append(tool.name);
    EXPECT_EQ(names.size(), 14);
    EXPECT_EQ(names, catalogue);

    const QJsonObject refused = report->value(u"unknownTool").toObject();
    EXPECT_EQ(refused.value(u"code").toInt(), -32602);
    EXPECT_TRUE(refused.value(u"message").toString().contains(QStringLiteral("No such tool: no_such_tool")))
        << qPrintable(refused.value(u"message").toString());
}

} // namespace
