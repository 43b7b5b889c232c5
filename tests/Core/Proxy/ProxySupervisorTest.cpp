// The supervisor with the stand-in proxy built with the tests, real processes and real ports.

#include "Core/Proxy/ProxyProbes.h"
#include "Core/Proxy/ProxySupervisor.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTest>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using State = ProxySupervisor::State;

// Upper bound for waits on real processes. A wait returns as soon as its condition holds, so only
// a failing test takes this long.
constexpr int deadlineMs = 30'000;

// Lets the system choose a free loopback port. The probe closes on return, which leaves the port
// for the proxy to take.
int freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// Gives each test its own port, config file and process id file, and the helpers to build a
// supervisor on them and follow its states.
class ProxySupervisorTest : public IsolatedTest {
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        port = freePort();
    }

    // The times are short so that the tests can sit them out: the 900 ms waits below are three
    // times the grace period.
    ProxySupervisor::Options options() const
    {
        ProxySupervisor::Options made;
        made.gracePeriod = 300ms;
        made.startTimeout = 1500ms;
        made.pidFile = pidFile();
        return made;
    }

    QString pidFile() const { return pathFor(QStringLiteral("support/proxy.pid")); }
    QString config() const { return pathFor(QStringLiteral("proxy/config.yaml")); }

    // Also writes the config file, so each call replaces the mode the proxy reads when it starts.
    // Call it before starting a proxy by hand. With followsTerminals false, shells neither start
    // nor stop the proxy.
    ProxySupervisor::Settings settings(const QString &mode, bool followsTerminals = true) const
    {
        writeTestFile(config(), "port: " + QByteArray::number(port) + "\nmode: " + mode.toUtf8() + "\n");
        return {followsTerminals, {QUrl::fromLocalFile(QStringLiteral(HALVENOR_FAKE_MODEL_PROXY)), QUrl::fromLocalFile(config())}};
    }

    // Every state the supervisor shows, in order.
    void record(ProxySupervisor &supervisor)
    {
        // Connect before activate, or the first states are missed. The supervisor is also the
        // context object, so the connection ends with it.
        QObject::connect(&supervisor, &ProxySupervisor::stateChanged, &supervisor,
                         [this](const State &state) { seen.push_back(state); });
    }

    static bool reaches(ProxySupervisor &supervisor, const State &state)
    {
        // Runs the event loop while it waits, so queued signals and timers go on working. It
        // samples the state, so a brief one can slip by; tests that need such a state look in
        // `seen`.
        return QTest::qWaitFor([&] { return supervisor.state() == state; }, deadlineMs);
    }

    // The file must hold the bare number without a line break. Text that is not a number gives 0.
    pid_t recordedPID() const
    {
        const QByteArray text = readTestFile(pidFile());
        EXPECT_FALSE(text.contains('\n'));
        return pid_t(text.toInt());
    }

    int port = 0;
    std::vector<State> seen;
};

// Follows one process through the whole cycle: started by the first shell, kept when a second
// shell takes over, and ended once the grace after the last shell has run out.
TEST_F(ProxySupervisorTest, TheFirstShellStartsItAndTheGraceAfterTheLastStopsIt)
{
    ProxySupervisor supervisor(options());
    record(supervisor);
    const ProxySupervisor::Settings wanted = settings(QStringLiteral("listen"));
    supervisor.activate([wanted] { return wanted; });
    QObject first;
    QObject second;
    supervisor.noteShell(&first, true);
    ASSERT_TRUE(reaches(supervisor, State::running(true)));
    EXPECT_EQ(seen.front(), State::starting());
    const pid_t pid = recordedPID();
    EXPECT_TRUE(ProxyProbes::isRunning(pid, QStringLiteral(HALVENOR_FAKE_MODEL_PROXY)));
    EXPECT_EQ(ProxyProbes::listenerPID(port), pid);

    // Another shell within the grace keeps the same process.
    supervisor.noteShell(&first, false);
    supervisor.noteShell(&second, true);
    // Waits well past the 300 ms grace, so a stop still pending from the first shell's end would
    // show here.
    QTest::qWait(900);
    EXPECT_EQ(supervisor.state(), State::running(true));
    EXPECT_EQ(ProxyProbes::listenerPID(port), pid);

    // Taken while the process is alive, so the later check concerns this very process even if its
    // number is given out again.
    const int pidfd = ProxyProbes::openPidfd(pid);
    supervisor.noteShell(&second, false);
    ASSERT_TRUE(reaches(supervisor, State::stopped()));
    EXPECT_TRUE(ProxyProbes::awaitEnd(pidfd, std::chrono::milliseconds(deadlineMs)));
    ::close(pidfd);
    EXPECT_FALSE(QFile::exists(pidFile()));
    EXPECT_FALSE(ProxyProbes::isListening(port));
}

// Shells do not move a supervisor that does not follow terminals: opening one starts nothing, and
// closing it does not stop what the user started.
TEST_F(ProxySupervisorTest, AUserStartOrStopLastsAsTheRulesSay)
{
    ProxySupervisor supervisor(options());
    const ProxySupervisor::Settings unfollowed = settings(QStringLiteral("listen"), false);
    supervisor.activate([unfollowed] { return unfollowed; });
    QObject shell;
    supervisor.noteShell(&shell, true);
    supervisor.runningShellCount(); // the queue has decided
    EXPECT_EQ(supervisor.state(), State::stopped());
    supervisor.toggleByUser();
    ASSERT_TRUE(reaches(supervisor, State::running(true)));
    supervisor.noteShell(&shell, false);
    QTest::qWait(900);
    EXPECT_EQ(supervisor.state(), State::running(true)); // a user start outlives the terminals
    supervisor.toggleByUser();
    ASSERT_TRUE(reaches(supervisor, State::stopped()));
}

TEST_F(ProxySupervisorTest, EveryFailureSaysWhy)
{
    struct Case {
        QString mode;
        QString expected;
    };
    const Case cases[] = {
        {QStringLiteral("bad-key"), QStringLiteral("bad key")},
        {QStringLiteral("exit1"), QStringLiteral("exited with status 1")},
        {QStringLiteral("flood"), QStringLiteral("last words")},
        // The time-out stops it; its end (SIGTERM) then says why in place of the time-out.
        {QStringLiteral("never"), QStringLiteral("exited with status 15")},
    };
    // Each round clears `seen` and uses a new supervisor, so nothing carries over from the failure
    // before. After the loop `seen` holds the states of the last mode alone.
    for (const Case &failing : cases) {
        seen.clear();
        ProxySupervisor supervisor(options());
        record(supervisor);
        const ProxySupervisor::Settings given = settings(failing.mode, false);
        supervisor.activate([given] { return given; });
        supervisor.toggleByUser();
        EXPECT_TRUE(reaches(supervisor, State::failed(failing.expected))) << failing.mode.toStdString();
        EXPECT_FALSE(QFile::exists(pidFile()));
    }
    // The time-out message was shown only until the process ended, so it is looked up among the
    // recorded states. The 1500 ms start time-out reads as 1.5 s.
    EXPECT_NE(std::find(seen.begin(), seen.end(),
                        State::failed(QStringLiteral("Not listening on port %1 after 1.5 s").arg(port))),
              seen.end());

    ProxySupervisor supervisor(options());
    // The usual config is still written; the setting is then pointed at a path where no file
    // exists.
    ProxySupervisor::Settings missingConfig = settings(QStringLiteral("listen"), false);
    missingConfig.configuration.config = QUrl::fromLocalFile(pathFor(QStringLiteral("none.yaml")));
    supervisor.activate([missingConfig] { return missingConfig; });
    supervisor.toggleByUser();
    EXPECT_TRUE(reaches(supervisor, State::failed(QStringLiteral("No config at ") + pathFor(QStringLiteral("none.yaml")))));

    // Neither a folder nor a name to look up on the search path is the program.
    for (const QString &executable : {pathFor(QStringLiteral("proxy")), QStringLiteral("sh")}) {
        ProxySupervisor missing(options());
        ProxySupervisor::Settings given = settings(QStringLiteral("listen"), false);
        // The folder does exist, since settings() has just written config.yaml into it. The bare
        // "sh" stays a relative path and must not be searched for.
        given.configuration.executable = QUrl::fromLocalFile(executable);
        missing.activate([given] { return given; });
        missing.toggleByUser();
        EXPECT_TRUE(reaches(missing, State::notInstalled()));
    }
}

// SIGTERM alone does not end this proxy, so shutting down has to go on to a kill.
TEST_F(ProxySupervisorTest, AProxyThatIgnoresSigtermIsKilledAtShutDown)
{
    ProxySupervisor supervisor(options());
    const ProxySupervisor::Settings given = settings(QStringLiteral("ignore-term"), false);
    supervisor.activate([given] { return given; });
    supervisor.toggleByUser();
    ASSERT_TRUE(reaches(supervisor, State::running(true)));
    const int pidfd = ProxyProbes::openPidfd(recordedPID());
    supervisor.shutDown();
    // No waiting is allowed here: the process must already be gone when shutDown returns, as must
    // its process id file.
    EXPECT_TRUE(ProxyProbes::awaitEnd(pidfd, 0ms));
    ::close(pidfd);
    EXPECT_FALSE(QFile::exists(pidFile()));
}

// Unlike shutDown, a stop by the user may return while the process still runs, so its end is
// awaited up to the deadline.
TEST_F(ProxySupervisorTest, AUserStopOfAStubbornProxyStillKillsIt)
{
    ProxySupervisor supervisor(options());
    const ProxySupervisor::Settings given = settings(QStringLiteral("ignore-term"), false);
    supervisor.activate([given] { return given; });
    supervisor.toggleByUser();
    ASSERT_TRUE(reaches(supervisor, State::running(true)));
    const int pidfd = ProxyProbes::openPidfd(recordedPID());
    supervisor.toggleByUser();
    EXPECT_TRUE(ProxyProbes::awaitEnd(pidfd, std::chrono::milliseconds(deadlineMs)));
    ::close(pidfd);
}

// Covers an empty file, text, a number above any Linux process id, a negative number and 0, which
// kill() would take for process groups, init, and a live process that runs another program. Each
// must lead to the stopped state with the file removed.
TEST_F(ProxySupervisorTest, AnUnusableProcessIdFileIsRemovedAndNothingSignalled)
{
    QProcess sleeper;
    sleeper.start(QStringLiteral("/bin/sleep"), {QStringLiteral("100")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const QByteArray contents[] = {"", "abc", "999999999", "-1", "0", "1", QByteArray::number(sleeper.processId())};
    for (const QByteArray &content : contents) {
        writeTestFile(pidFile(), content);
        ProxySupervisor supervisor(options());
        const ProxySupervisor::Settings given = settings(QStringLiteral("listen"), false);
        supervisor.activate([given] { return given; });
        // The count is not needed; asking for it waits until the queued work is done, so the
        // checks below see what activate decided.
        supervisor.runningShellCount();
        EXPECT_FALSE(QFile::exists(pidFile())) << content.constData();
        EXPECT_EQ(supervisor.state(), State::stopped());
    }
    // The last file named this live process, so its survival shows that a matching number alone is
    // not enough to be signalled.
    EXPECT_EQ(sleeper.state(), QProcess::Running);
    sleeper.kill();
    sleeper.waitForFinished();
}

// A process id file left behind lets a new supervisor take the proxy as its own, running(true),
// without starting another. The first half ends that proxy from outside, the second stops it
// through the supervisor.
TEST_F(ProxySupervisorTest, AnEarlierRunsProxyIsFoundAgainAndItsEndNoticed)
{
    const ProxySupervisor::Settings given = settings(QStringLiteral("listen"), false);
    QProcess earlier;
    earlier.start(QStringLiteral(HALVENOR_FAKE_MODEL_PROXY), {QStringLiteral("-config"), config()});
    ASSERT_TRUE(earlier.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProxyProbes::isListening(port); }, deadlineMs));
    // Written by the test in place of an earlier supervisor, which would have left the number of
    // its proxy here.
    writeTestFile(pidFile(), QByteArray::number(earlier.processId()));
    {
        ProxySupervisor supervisor(options());
        supervisor.activate([given] { return given; });
        ASSERT_TRUE(reaches(supervisor, State::running(true)));
        earlier.kill();
        ASSERT_TRUE(reaches(supervisor, State::stopped()));
        EXPECT_FALSE(QFile::exists(pidFile()));
    }
    // Collects the killed process; a QProcess cannot be started again until its last run has
    // finished.
    earlier.waitForFinished();

    earlier.start(QStringLiteral(HALVENOR_FAKE_MODEL_PROXY), {QStringLiteral("-config"), config()});
    ASSERT_TRUE(earlier.waitForStarted());
    // This time nothing waits for the port first, so the supervisor may meet the process before it
    // listens.
    writeTestFile(pidFile(), QByteArray::number(earlier.processId()));
    ProxySupervisor supervisor(options());
    supervisor.activate([given] { return given; });
    ASSERT_TRUE(reaches(supervisor, State::running(true)));
    supervisor.toggleByUser();
    ASSERT_TRUE(reaches(supervisor, State::stopped()));
    EXPECT_TRUE(QTest::qWaitFor([&] { return earlier.state() == QProcess::NotRunning; }, deadlineMs));
}

// Here the test program itself holds the port. The supervisor reports running(false) instead of
// starting a proxy, and neither the user's toggle, the last shell's end nor shutDown may close the
// listener.
TEST_F(ProxySupervisorTest, AForeignListenerIsUsedAndNeverStopped)
{
    const QHostAddress addresses[] = {QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("::1"))};
    for (const QHostAddress &address : addresses) {
        QTcpServer foreign;
        // Both rounds use the same port; the server from the round before closes at the end of its
        // scope.
        ASSERT_TRUE(foreign.listen(address, quint16(port)));
        ProxySupervisor supervisor(options());
        const ProxySupervisor::Settings given = settings(QStringLiteral("listen"));
        supervisor.activate([given] { return given; });
        QObject shell;
        supervisor.noteShell(&shell, true);
        ASSERT_TRUE(reaches(supervisor, State::running(false))) << address.toString().toStdString();
        supervisor.toggleByUser();
        // A refused stop is shown as a failure that names the port, so the user learns why nothing
        // was stopped.
        EXPECT_TRUE(reaches(supervisor, State::failed(QStringLiteral("Port %1 is held by another program; not stopped").arg(port))));
        supervisor.noteShell(&shell, false);
        supervisor.shutDown();
        EXPECT_TRUE(foreign.isListening());
        EXPECT_TRUE(ProxyProbes::isListening(port));
    }
}

// There is no process id file, so the proxy counts as started outside, running(false). Unlike a
// foreign listener it runs the configured program, and that is why the user's toggle may stop it.
TEST_F(ProxySupervisorTest, TheConfiguredProgramFoundListeningIsStoppedOnlyAtTheUsersAsk)
{
    const ProxySupervisor::Settings given = settings(QStringLiteral("listen6"));
    QProcess outside;
    outside.start(QStringLiteral(HALVENOR_FAKE_MODEL_PROXY), {QStringLiteral("-config"), config()});
    ASSERT_TRUE(outside.waitForStarted());
    ASSERT_TRUE(QTest::qWaitFor([&] { return ProxyProbes::isListening(port); }, deadlineMs));
    ProxySupervisor supervisor(options());
    supervisor.activate([given] { return given; });
    QObject shell;
    supervisor.noteShell(&shell, true);
    ASSERT_TRUE(reaches(supervisor, State::running(false)));
    supervisor.toggleByUser();
    ASSERT_TRUE(reaches(supervisor, State::stopped()));
    // Waiting through the event loop lets QProcess notice that its child has ended.
    EXPECT_TRUE(QTest::qWaitFor([&] { return outside.state() == QProcess::NotRunning; }, deadlineMs));
}

} // namespace
