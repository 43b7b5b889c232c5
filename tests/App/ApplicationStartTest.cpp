/*
 * Checks that the application starts, reports its version and ends, partly from outside and partly
 * from within. Two tests run the built programs as child processes and judge them by output and
 * exit status. The third builds the application object in the test process, with a hook in place
 * of the real end of the run, and sends it a key press.
 */
#include "App/EditorWindowView.h"
#include "App/HalvenorApp.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Platform/UserDefaults.h"

#include "support/IsolatedTest.h"

#include <QApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>

#include <csignal>

namespace {

class ApplicationStartTest : public IsolatedTest {
protected:
    QProcessEnvironment isolatedEnvironment() const
    {
        // The child starts from this process's environment, variables set by the test included.
        // The offscreen platform lets it run without a display.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }
};

TEST_F(ApplicationStartTest, VersionFlagPrintsVersionForBothEditions)
{
    // The version test needs no event loop in the child: each program must print and exit by
    // itself within ten seconds.
    for (const char *binary : {HALVENOR_BINARY, HALVENOR_STORE_BINARY}) {
        QProcess process;
        process.setProcessEnvironment(isolatedEnvironment());
        process.start(QString::fromLocal8Bit(binary), {QStringLiteral("--version")});
        ASSERT_TRUE(process.waitForFinished(10000)) << binary;
        EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(process.exitCode(), 0);
        EXPECT_EQ(QString::fromUtf8(process.readAllStandardOutput()).trimmed(),
                  QStringLiteral("Halvenor " HALVENOR_VERSION));
    }
}

TEST_F(ApplicationStartTest, BinaryComesUpAndExitsCleanlyOnTermination)
{
    QProcess process;
    process.setProcessEnvironment(isolatedEnvironment());
    process.start(QString::fromLocal8Bit(HALVENOR_BINARY), {});
    ASSERT_TRUE(process.waitForStarted(10000));
    // Still running after a moment: it came up and waits in its event loop.
    EXPECT_FALSE(process.waitForFinished(1500)) << process.readAllStandardError().constData();
    ASSERT_EQ(process.state(), QProcess::Running);

    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    // Left to its default action, SIGTERM would kill the process and Qt would report a crash exit.
    // A normal exit with code 0 therefore shows that the program catches the signal and shuts down
    // by itself.
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().constData();
}

TEST_F(ApplicationStartTest, WindowIsTitledAfterItsDocumentAndCtrlQQuits)
{
    AppSettings::resetSharedForTesting();
    // Set before the application object is made, so that the start-up leads to an editor window
    // without the welcome.
    AppSettings::shared().setShowWelcomeOnLaunch(false);
    WorkspaceRegistry registry(UserDefaults::standard());
    HalvenorApp app(registry);
    int runsEnded = 0;
    // Counts the request to end the run instead of carrying it out, so the test process lives on
    // after Ctrl+Q.
    app.endRun = [&runsEnded] { ++runsEnded; };
    EditorWindowView *window = app.openEditorWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The shortcut needs an active window, so the test activates it itself and waits until that
    // has taken effect.
    QApplication::setActiveWindow(window);
    ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    // The start-up gives the empty window its untitled document.
    ASSERT_TRUE(QTest::qWaitFor([window] { return window->windowHandle()->title() == QStringLiteral("new 1 — Halvenor"); }, 5000))
        << window->windowHandle()->title().toStdString();

    // Sent only once the title shows that the start-up is done. The key is handled before
    // `keyClick` returns, so the count can be read straight away.
    QTest::keyClick(window, Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(runsEnded, 1);
    AppSettings::resetSharedForTesting();
}

} // namespace
