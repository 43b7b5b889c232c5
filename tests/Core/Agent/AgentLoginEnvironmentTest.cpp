/*
 * Checks how the search path and the claude program are found by asking a login shell, and what is
 * used when the shell gives no good answer. A fake shell script, passed through SHELL, prints
 * marker lines that resolve() reads. Two claude programs exist in separate directories, one on the
 * environment's own PATH and one known just to the probe, so a result tells which way was taken.
 * The parser and the text of the probe script are also checked alone, without a shell.
 */
#include "Core/Agent/AgentLoginEnvironment.h"

#include "support/EventWaits.h"
#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QTimer>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace AgentLoginEnvironmentTests {

// The login shell is a small script of the test's, named by SHELL.
class AgentLoginEnvironmentTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Keeps the directory alone: ".../fallback/claude" becomes ".../fallback", ready to go
        // into PATH.
        fallbackBin = executable(QStringLiteral("fallback/claude"));
        fallbackBin.chop(QStringLiteral("/claude").size());
        probeClaude = executable(QStringLiteral("probe/claude"));
    }

    // Gives the owner the right to run the file, since the lookup passes over a claude that is not
    // executable. The default text is a program that does nothing and succeeds.
    QString executable(const QString &relative, QByteArray text = "#!/bin/sh\nexit 0\n")
    {
        const QString path = pathFor(relative);
        QDir().mkpath(QFileInfo(path).path());
        writeTestFile(path, text);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        return path;
    }
    // The fallback directory comes first in PATH, so a search there meets the test's claude before
    // one installed on the machine.
    TerminalSession::Environment environmentWithShell(const QByteArray &script)
    {
        return {{"SHELL", QFile::encodeName(executable(QStringLiteral("shell.sh"), "#!/bin/sh\n" + script))},
                {"PATH", QFile::encodeName(fallbackBin) + ":/usr/bin:/bin"},
                {"HOME", QFile::encodeName(home())}};
    }
    QString fallbackPath() const { return fallbackBin + QStringLiteral(":/usr/bin:/bin"); }

    QString fallbackBin;
    QString probeClaude;
    // Short limits, so that the shell that never ends costs the tests little time.
    const AgentLoginEnvironment::Limits quick{std::chrono::milliseconds(500), std::chrono::milliseconds(200)};
};

TEST_F(AgentLoginEnvironmentTest, ReadsTheProbeOrFallsBack)
{
    const QByteArray claude = QFile::encodeName(probeClaude);
    // Written without the right to run it, for the case where the marker names a file that exists
    // but is no program.
    const QByteArray notExecutable = QFile::encodeName(pathFor(QStringLiteral("plain/claude")));
    writeTestFile(pathFor(QStringLiteral("plain/claude")), "not a program");
    const QString probeBin = QFileInfo(probeClaude).path();
    struct Case {
        const char *name;
        QByteArray script;
        AgentLoginEnvironment expected;
    };
    // A claude marker that is missing, empty or not executable leads to a search of the probe's
    // path. A path marker that is empty or undecodable discards the whole probe: the case with
    // byte 377 names a good claude and still gets the fallback. In the last case the script
    // arrives as the fourth argument, so "shift 3" makes it $1.
    const QList<Case> cases = {
        {"noise and indented markers",
         "echo 'Welcome back'\nprintf '  halvenor-agent-probe-path=/a:/b \\n\\thalvenor-agent-probe-claude=" + claude +
             "\\t\\nbye\\n'\n",
         {QStringLiteral("/a:/b"), probeClaude}},
        {"the later marker wins",
         "printf 'halvenor-agent-probe-path=/old\\nhalvenor-agent-probe-path=" + QFile::encodeName(probeBin) + "\\n'\n",
         {probeBin, probeClaude}},
        {"an empty claude marker searches the probe's path",
         "printf 'halvenor-agent-probe-path=" + QFile::encodeName(probeBin) + "\\nhalvenor-agent-probe-claude=\\n'\n",
         {probeBin, probeClaude}},
        {"a claude that is not executable",
         "printf 'halvenor-agent-probe-path=" + QFile::encodeName(fallbackBin) + "\\nhalvenor-agent-probe-claude=" +
             notExecutable + "\\n'\n",
         {fallbackBin, fallbackBin + QStringLiteral("/claude")}},
        {"an empty path marker", "printf 'halvenor-agent-probe-path=\\n'\n", {fallbackPath(), fallbackBin + QStringLiteral("/claude")}},
        {"bytes that are not UTF-8",
         "printf 'halvenor-agent-probe-path=/a\\377\\nhalvenor-agent-probe-claude=" + claude + "\\n'\n",
         {fallbackPath(), fallbackBin + QStringLiteral("/claude")}},
        // The real probe, run by a plain shell with a search path of its own.
        {"the probe itself", "shift 3\nPATH='" + QFile::encodeName(probeBin) + ":/usr/bin:/bin' exec /bin/sh -c \"$1\"\n",
         {probeBin + QStringLiteral(":/usr/bin:/bin"), probeClaude}},
    };
    for (const Case &testCase : cases) {
        SCOPED_TRACE(testCase.name);
        const AgentLoginEnvironment found = AgentLoginEnvironment::resolve(environmentWithShell(testCase.script), quick);
        EXPECT_EQ(found.path, testCase.expected.path);
        EXPECT_EQ(found.claude, testCase.expected.claude);
    }
}

TEST_F(AgentLoginEnvironmentTest, AShellThatNeverEndsGivesTheFallbackWhileTheWindowGoesOn)
{
    // The script ignores TERM, so a polite request to end is not enough and resolve() has to
    // return regardless.
    const TerminalSession::Environment environment = environmentWithShell("trap '' TERM\nwhile :; do sleep 1; done\n");
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    // Runs on another thread because resolve() blocks its caller until the shell is done or given
    // up.
    QFuture<AgentLoginEnvironment> future =
        QtConcurrent::run([&] { return AgentLoginEnvironment::resolve(environment, quick); });
    // Waiting this way keeps the event loop turning, which lets the timer tick. A plain wait on
    // the future would leave ticks at 0.
    ASSERT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, EventWaits::deadlineMs));
    EXPECT_GT(ticks, 0);
    EXPECT_EQ(future.result(), (AgentLoginEnvironment{fallbackPath(), fallbackBin + QStringLiteral("/claude")}));
}

TEST(AgentLoginEnvironmentParseTest, ParsesTheMarkers)
{
    using Probe = AgentLoginEnvironment::Probe;
    EXPECT_EQ(AgentLoginEnvironment::parseProbe(QString()), Probe{});
    // Blanks around the marker and its value are cut, and a path that was never printed stays
    // unset.
    EXPECT_EQ(AgentLoginEnvironment::parseProbe(QStringLiteral("x\n \thalvenor-agent-probe-claude=/c \n")),
              (Probe{std::nullopt, QStringLiteral("/c")}));
    // The later, empty marker clears /p, so the result equals a probe that found nothing.
    EXPECT_EQ(AgentLoginEnvironment::parseProbe(QStringLiteral("halvenor-agent-probe-path=/p\nhalvenor-agent-probe-path=")),
              Probe{});
    // The script must print the same marker names that the parser looks for. With no claude found,
    // the second marker is still printed, with an empty value.
    EXPECT_EQ(AgentLoginEnvironment::probeScript(),
              QStringLiteral("printf 'halvenor-agent-probe-path=%s\\n' \"$PATH\"\nprintf "
                             "'halvenor-agent-probe-claude=%s\\n' \"$(command -v claude 2>/dev/null || true)\""));
}

} // namespace AgentLoginEnvironmentTests
