/*
 * Starts a Node.js script as a child process, which reaches the window's socket through netcat,
 * and checks the JSON object it prints. runClient() takes a mode, waits for the script to exit and
 * hands back the parsed report. One test checks the handshake, the tool list and a refused call.
 * The other prepares an unsaved buffer, lets the script read and edit it, then looks at the
 * buffer, the disk and the undo stack.
 */
#include "Core/EditorTools/EditorContextServer.h"
#include "Core/EditorTools/EditorContextTools.h"

#include "EditorToolsFixture.h"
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
class McpSdkClientTest : public EditorToolsFixture {
protected:
    static QString clientFolder() { return QStringLiteral(HALVENOR_SOURCE_DIR "/tests/mcp-client"); }
    static QString node() { return QStringLiteral("/usr/bin/node"); }
    static QString netcat() { return QStringLiteral("/usr/bin/nc"); }

    // Runs the client in `mode` against the window's socket and returns its report; the event
    // loop runs meanwhile, so tool calls are answered on the main thread.
    std::optional<QJsonObject> runClient(const QString &mode)
    {
        // Missing parts fail the test rather than skip it: scripts/install-deps puts them in place.
        EXPECT_TRUE(QFileInfo(node()).isExecutable()) << "Node.js is missing: run scripts/install-deps";
        EXPECT_TRUE(QFileInfo(netcat()).isExecutable()) << "netcat-openbsd is missing: run scripts/install-deps";
        EXPECT_TRUE(
            QFileInfo::exists(clientFolder() + QStringLiteral("/node_modules/@modelcontextprotocol/sdk/package.json")))
            << "the MCP SDK client is missing: run scripts/install-deps (npm ci in tests/mcp-client)";
        const std::optional<QString> socket = workspace->editorContextSocketPath();
        // The checks in this method are EXPECT, not ASSERT, because a fatal assertion returns void
        // and this method returns a value. Without a socket there is no argument to pass, so it
        // leaves at once.
        EXPECT_TRUE(socket);
        if (!socket)
            return std::nullopt;

        QProcess client;
        client.setWorkingDirectory(clientFolder());
        // Standard output must hold the report alone to parse as one object, so errors go to their
        // own channel and serve as the failure text below.
        client.setProcessChannelMode(QProcess::SeparateChannels);
        // The spy exists before the start so that an early exit is not missed; its wait() runs the
        // event loop, which waitForFinished() would not.
        QSignalSpy finished(&client, &QProcess::finished);
        client.start(node(), {clientFolder() + QStringLiteral("/client.mjs"), mode, netcat(), QStringLiteral("-U"), *socket});
        EXPECT_TRUE(finished.wait(EventWaits::deadlineMs));
        const QByteArray errors = client.readAllStandardError();
        EXPECT_EQ(client.exitStatus(), QProcess::NormalExit) << errors.constData();
        EXPECT_EQ(client.exitCode(), 0) << errors.constData();
        auto report = Json::parseObject(client.readAllStandardOutput().trimmed());
        // error() is read only when parsing failed, since a result holding a value has no error to
        // give.
        EXPECT_TRUE(report) << (report ? "" : qPrintable(report.error().message));
        return report ? std::optional(*report) : std::nullopt;
    }
};

TEST_F(McpSdkClientTest, ConnectsPingsListsTheToolsAndIsRefusedAnUnknownOne)
{
    const std::optional<QJsonObject> report = runClient(QStringLiteral("check"));
    ASSERT_TRUE(report);
    EXPECT_EQ(report->value(u"askedVersion").toString(), QStringLiteral("2025-11-25"));
    EXPECT_TRUE(report->value(u"sentInitialized").toBool());
    EXPECT_EQ(report->value(u"serverInfo").toObject(),
              (QJsonObject{{QStringLiteral("name"), QStringLiteral("halvenor")},
                           {QStringLiteral("version"), QStringLiteral(HALVENOR_VERSION)}}));
    // Compared as compact text, so an added capability fails this as much as a missing one.
    EXPECT_EQ(Json::writeCompact(report->value(u"capabilities")), R"({"tools":{"listChanged":false}})");
    EXPECT_EQ(report->value(u"ping").toObject(), QJsonObject());

    QStringList names;
    for (const QJsonValue &name : report->value(u"tools").toArray())
        names.append(name.toString());
    QStringList catalogue;
    for (const EditorContextTools::Tool &tool : EditorContextTools::catalogue())
        catalogue.append(tool.name);
    // The fixed count catches a tool lost from the catalogue itself, which the comparison of the
    // two lists would miss; that comparison also checks the order.
    EXPECT_EQ(names.size(), 14);
    EXPECT_EQ(names, catalogue);

    const QJsonObject refused = report->value(u"unknownTool").toObject();
    EXPECT_EQ(refused.value(u"code").toInt(), -32602);
    EXPECT_TRUE(refused.value(u"message").toString().contains(QStringLiteral("No such tool: no_such_tool")))
        << qPrintable(refused.value(u"message").toString());
}

TEST_F(McpSdkClientTest, ReadsAndEditsTheLiveBuffer)
{
    const QString path = writeFile(QStringLiteral("abcd.txt"), QStringLiteral("a\nb\nc\nd\n"));
    EditorDocument &document = openFile(path);
    // An insertion at the very start, never saved, makes buffer and file differ: five lines from z
    // against four from a. A tool that read the disk would give itself away below.
    ASSERT_TRUE(document.textStorage().replaceCharacters({0, 0}, QStringLiteral("z\n")));

    const std::optional<QJsonObject> report = runClient(QStringLiteral("edit"));
    ASSERT_TRUE(report);
    const QJsonObject buffer = report->value(u"buffer").toObject();
    EXPECT_FALSE(buffer.value(u"isError").toBool());
    EXPECT_EQ(buffer.value(u"answer").toObject().value(u"text").toString(), QStringLiteral("z\na\nb\nc\nd\n"));
    EXPECT_EQ(report->value(u"lines").toObject().value(u"answer").toObject().value(u"text").toString(),
              QStringLiteral("a\nb\n"));
    const QJsonObject replaced = report->value(u"replaced").toObject();
    EXPECT_FALSE(replaced.value(u"isError").toBool());
    EXPECT_EQ(replaced.value(u"answer").toObject().value(u"replaced_lines").toInteger(), 2);
    // A refused range comes back as a tool result flagged isError, with the reason in its answer;
    // the buffer text checked below shows that it changed nothing.
    const QJsonObject stale = report->value(u"stale").toObject();
    EXPECT_TRUE(stale.value(u"isError").toBool());
    EXPECT_EQ(stale.value(u"answer").toObject(),
              (QJsonObject{{"error", EditorContextTools::Failure::staleRange("abcd.txt").message()}}));

    EXPECT_EQ(document.textStorage().string(), QStringLiteral("z\nx\nc\nd\n"));
    EXPECT_EQ(diskText(path), QStringLiteral("a\nb\nc\nd\n")) << "the edit is the buffer's, not the file's";
    UndoManager &undo = document.documentUndoManager();
    EXPECT_EQ(undo.undoActionName(), QStringLiteral("Claude Edit"));
    // A single undo brings back both replaced lines at once and leaves the earlier z, so the
    // insertion made directly on the text storage is no undo step.
    undo.undo();
    EXPECT_EQ(document.textStorage().string(), QStringLiteral("z\na\nb\nc\nd\n"));
    EXPECT_FALSE(undo.canUndo()) << "one step";
}

} // namespace
