#include "TerminalEndToEndFixture.h"

#include <csignal>
#include <sys/stat.h>

namespace {

using namespace ChildProcesses;

class TerminalEndToEndTest : public TerminalEndToEndFixture {};

// A file opened in a window without folders: New Terminal by its key starts a login shell for
// it in the file's folder, and quitting ends that shell.
TEST_F(TerminalEndToEndTest, NewTerminalStartsALoginShellForTheFileAndQuittingEndsIt)
{
    QDir(work()).mkpath(QStringLiteral("src"));
    const QString file = writeFile(QStringLiteral("src/main.c"), "int main;\n");
    launchWithShell({file});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^main\\.c .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));

    typeInto(*window, {QStringLiteral("super+shift+n")});
    std::optional<ProcessInfo> shell;
    ASSERT_TRUE(waitUntil([&] { return (shell = loginShell()).has_value(); })) << first.readAllStandardError().toStdString();
    EXPECT_EQ(shell->environment.value("TERM_PROGRAM"), "Halvenor");
    EXPECT_EQ(shell->environment.value("HALVENOR_FILE"), QFile::encodeName(file));
    EXPECT_EQ(shell->workingDirectory, QFileInfo(work() + QStringLiteral("/src")).canonicalFilePath());
    // The window's editor tools, where an agent in the shell reaches them.
    struct stat socket {};
    const QByteArray socketPath = shell->environment.value("HALVENOR_MCP_SOCKET");
    ASSERT_EQ(::stat(socketPath.constData(), &socket), 0) << socketPath.toStdString();
    EXPECT_TRUE(S_ISSOCK(socket.st_mode));

    // From the terminal, which keeps Ctrl with a letter for its shell, back to the editor.
    typeInto(*window, {QStringLiteral("super+shift+grave"), QStringLiteral("ctrl+q")});
    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return hasEnded(shell->pid); })) << "shell " << shell->pid << " still runs";
}

// The panel shows the terminal and its keys reach the shell: a command typed there writes a
// file, the shell sees a size that fits the pane, and an exit code shows once the shell ends.
TEST_F(TerminalEndToEndTest, KeysTypedInThePanelReachTheShell)
{
    const QString file = writeFile(QStringLiteral("notes.txt"), "notes\n");
    launchWithShell({file});
    const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
    ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(waitUntilPainted(*window));
    typeInto(*window, {QStringLiteral("super+shift+n")});
    std::optional<ProcessInfo> shell;
    ASSERT_TRUE(waitUntil([&] { return (shell = loginShell()).has_value(); }));

    typeInto(*window, {QStringLiteral("stty size > size.txt; echo typed > made.txt")});
    press({QStringLiteral("Return")});
    const bool made = waitUntil([&] { return contents(work() + QStringLiteral("/made.txt")) == "typed\n"; });
    if (!made)
        screenshot(*window, QStringLiteral("terminal-typing-failed"));
    ASSERT_TRUE(made);
    const QList<QByteArray> size = contents(work() + QStringLiteral("/size.txt")).trimmed().split(' ');
    ASSERT_EQ(size.size(), 2);
    // The panel's default height and the window's width, in cells of any monospaced font.
    EXPECT_GE(size.at(0).toInt(), 5);
    EXPECT_GE(size.at(1).toInt(), 40);
    screenshot(*window, QStringLiteral("terminal-one-pane"));

    typeInto(*window, {QStringLiteral("exit 3")});
    press({QStringLiteral("Return")});
    EXPECT_TRUE(waitUntil([&] { return hasEnded(shell->pid); }));
    // The pane stays, its header saying how the shell ended.
    waitUntilStill(*window);
    screenshot(*window, QStringLiteral("terminal-exited"));
}

// Splitting through the chooser from the keyboard: a second and a third pane, each a shell of
// its own, while the first shell goes on as it was. Pictures in the light and the dark theme.
TEST_F(TerminalEndToEndTest, SplitsKeepTheFirstShellAndShowEveryPane)
{
    for (const QString &appearance : {QStringLiteral("light"), QStringLiteral("dark")}) {
        SCOPED_TRACE(appearance.toStdString());
        writeSettings(appearance);
        const QString file = writeFile(QStringLiteral("notes.txt"), "notes\n");
        launchWithShell({file});
        const std::optional<QString> window = display.waitForWindow(QStringLiteral("^notes\\.txt .* Halvenor$"));
        ASSERT_TRUE(window) << first.readAllStandardError().toStdString();
        ASSERT_TRUE(waitUntilPainted(*window));
        typeInto(*window, {QStringLiteral("super+shift+n")});
        ASSERT_TRUE(waitUntil([&] { return loginShells().size() == 1; }));
        const qint64 firstShell = loginShells().first().pid;
        waitUntilStill(*window);
        screenshot(*window, QStringLiteral("terminal-panes-1-") + appearance);

        for (int panes = 2; panes <= 3; ++panes) {
            // The chooser takes the keyboard where the split was asked for; Return picks the file.
            const std::optional<QImage> before = display.grab(*window);
            typeInto(*window, {QStringLiteral("super+shift+5")});
            ASSERT_TRUE(waitUntil([&] { return display.grab(*window) != before; }));
            press({QStringLiteral("Return")});
            ASSERT_TRUE(waitUntil([&] { return loginShells().size() == panes; })) << loginShells().size();
            QList<qint64> pids;
            for (const ProcessInfo &shell : loginShells())
                pids << shell.pid;
            EXPECT_TRUE(pids.contains(firstShell));
            waitUntilStill(*window);
            screenshot(*window, QStringLiteral("terminal-panes-%1-").arg(panes) + appearance);
        }
        first.kill();
        first.waitForFinished(5000);
    }
}

} // namespace
