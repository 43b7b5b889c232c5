/*
 * Starts the workspace's command-line agent in a terminal running real bash and checks what
 * reaches the command. The fixture puts a script in the agent's place that appends its arguments
 * and `HALVENOR_FILE` to a file. The test compares that whole file after the first start and again
 * after a restart, so an extra argument or an extra run fails it too.
 */
#include "Core/Agent/AgentStream.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Terminals/TerminalSession.h"
#include "Core/Workspace/WorkspaceFilesFixture.h"
#include "Terminal/TerminalViewEmulator.h"
#include "support/EventWaits.h"

#include <QDir>
#include <QTest>

namespace {

// The right dock's agent in a real login shell: a fake `claude` first on the PATH of the login
// profile writes what it was given, and ends at once.
class CommandLineAgentShellTest : public WorkspaceFilesTest {
protected:
    void SetUp() override
    {
        // `SHELL` belongs to the whole process, so the old value is kept for `TearDown`. It is
        // changed before the base class sets up, so that whatever is made there already finds
        // bash.
        savedShell = qgetenv("SHELL");
        qputenv("SHELL", "/bin/bash");
        WorkspaceFilesTest::SetUp();
        TerminalEmulator::setFactory({});
        TerminalViewEmulator::installAsTerminalEmulators();
        const QString home = QDir::homePath();
        runs = pathFor(QStringLiteral("claude-runs"));
        // `>>` adds each run after the last, which lets the test count runs.
        writeTestFile(home + QStringLiteral("/bin/claude"),
                      QStringLiteral("#!/bin/sh\n{ printf '%s\\n' \"$@\"; printf 'file=%s\\n' \"$HALVENOR_FILE\"; } >> '%1'\n")
                          .arg(runs)
                          .toUtf8());
        // Without the execute permission the shell couldn't run the script as a command.
        QFile::setPermissions(home + QStringLiteral("/bin/claude"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Bash reads this file when it starts as a login shell.
        writeTestFile(home + QStringLiteral("/.bash_profile"), "PATH=\"$HOME/bin:$PATH\"\n");
    }
    void TearDown() override
    {
        // The workspace goes first, while the emulator factory and the test's folders are still in
        // place.
        workspace.reset();
        TerminalEmulator::setFactory({});
        WorkspaceFilesTest::TearDown();
        qputenv("SHELL", savedShell);
    }

    QByteArray savedShell;
    QString runs;
};

TEST_F(CommandLineAgentShellTest, TheAgentGetsTheWindowsToolsAndFileAndStartsAgain)
{
    EditorDocument *notes = opened(QStringLiteral("notes.txt"), "n\n");
    workspace->startCommandLineAgent(CommandLineAgent::claude, *notes);
    TerminalSession *session = workspace->commandLineAgentTerminal(CommandLineAgent::claude);
    ASSERT_NE(session, nullptr);
    const std::optional<QString> socket = workspace->editorContextSocketPath();
    ASSERT_TRUE(socket);
    const QByteArray expected = "--mcp-config\n" + AgentStream::mcpConfiguration(*socket).toUtf8() + "\nfile="
                                + QFile::encodeName(pathFor(QStringLiteral("notes.txt"))) + '\n';
    ASSERT_TRUE(QTest::qWaitFor([&] { return readTestFile(runs) == expected; }, EventWaits::deadlineMs))
        << readTestFile(runs).toStdString();
    // It ended at once; the terminal goes on as a login shell, and "again" runs it afresh.
    EXPECT_TRUE(session->isRunning());
    // The session object stays the same, and the second run adds the same text once more.
    workspace->terminals().restart(*session);
    EXPECT_EQ(workspace->commandLineAgentTerminal(CommandLineAgent::claude), session);
    ASSERT_TRUE(QTest::qWaitFor([&] { return readTestFile(runs) == expected + expected; }, EventWaits::deadlineMs))
        << readTestFile(runs).toStdString();
}

} // namespace
