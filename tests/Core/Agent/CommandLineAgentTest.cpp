/*
 * Checks the command lines that start an agent from a shell, and the MCP configuration that one of
 * them carries. The configuration and the shape of each line are first compared as text. The last
 * test then runs a line in bash with a small script in the agent's place, so the quoting is judged
 * by the arguments a program receives, not by how the line looks.
 */
#include "Core/Agent/AgentStream.h"
#include "Core/Agent/CommandLineAgent.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

class CommandLineAgentTest : public IsolatedTest {};

TEST_F(CommandLineAgentTest, TheConfigurationNamesTheBridgeWithSortedKeys)
{
    // The comparison is of text, so the order of keys counts: "args", then "command", then "type".
    EXPECT_EQ(AgentStream::mcpConfiguration(QStringLiteral("/run/user/0/halvenor-mcp/ab.sock")),
              QStringLiteral(R"({"mcpServers":{"halvenor":{"args":["-U","/run/user/0/halvenor-mcp/ab.sock"],)"
                             R"("command":"/usr/bin/nc","type":"stdio"}}})"));
}

TEST_F(CommandLineAgentTest, CommandLines)
{
    EXPECT_EQ(CommandLineAgents::invocation(CommandLineAgent::codex, QStringLiteral("/s")), QStringLiteral("codex"));
    EXPECT_EQ(CommandLineAgents::invocation(CommandLineAgent::codex, std::nullopt), QStringLiteral("codex"));
    EXPECT_EQ(CommandLineAgents::invocation(CommandLineAgent::claude, std::nullopt), QStringLiteral("claude"));
    // An empty path is treated like none: the option is left out instead of naming a server
    // without a socket.
    EXPECT_EQ(CommandLineAgents::invocation(CommandLineAgent::claude, QString()), QStringLiteral("claude"));
    const QString line = CommandLineAgents::invocation(CommandLineAgent::claude, QStringLiteral("/s"));
    EXPECT_TRUE(line.startsWith(QStringLiteral("claude --mcp-config '")));
    EXPECT_TRUE(line.endsWith(u'\''));
}

// A shell hands the agent the configuration unchanged, whatever the socket's path holds.
TEST_F(CommandLineAgentTest, TheShellHandsTheConfigurationOverUnchanged)
{
    const QString bin = pathFor(QStringLiteral("bin"));
    const QString saved = pathFor(QStringLiteral("arguments"));
    // The script writes each argument it gets on a line of its own, so an argument split by the
    // shell would show as an extra line.
    writeTestFile(bin + QStringLiteral("/claude"), QStringLiteral("#!/bin/sh\nprintf '%s\\n' \"$@\" > '%1'\n").arg(saved).toUtf8());
    QFile::setPermissions(bin + QStringLiteral("/claude"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Quotes of both kinds, a variable, backticks and a backslash: characters that the shell or
    // JSON would alter if they went in bare.
    const QString socket = QStringLiteral("/tmp/it's a \"socket\" $HOME `x` \\n.sock");
    QProcess shell;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Put in front, so bash finds this `claude` before an installed one.
    environment.insert(QStringLiteral("PATH"), bin + u':' + environment.value(QStringLiteral("PATH")));
    shell.setProcessEnvironment(environment);
    shell.start(QStringLiteral("/bin/bash"),
                {QStringLiteral("-c"), CommandLineAgents::invocation(CommandLineAgent::claude, socket)});
    ASSERT_TRUE(shell.waitForFinished(30000));
    EXPECT_EQ(readTestFile(saved), ("--mcp-config\n" + AgentStream::mcpConfiguration(socket) + u'\n').toUtf8());
}

} // namespace
