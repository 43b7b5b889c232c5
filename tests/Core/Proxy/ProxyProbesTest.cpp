/*
 * Checks the probes against real sockets and processes: who listens on a port, which program a
 * process runs, and how waiting on a process ends. The test program often serves as its own
 * subject, since it knows its own process id and executable. Process handles are pidfds that the
 * tests open and close themselves.
 */
#include "Core/Proxy/ProxyProbes.h"

#include "support/IsolatedTest.h"
#include "support/TestFiles.h"

#include <QFile>
#include <QProcess>
#include <QTcpServer>

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(ProxyProbesTest, FindsTheListenerOnEveryLocalAddress)
{
    const QHostAddress addresses[] = {QHostAddress(QStringLiteral("127.0.0.1")), QHostAddress(QStringLiteral("0.0.0.0")),
                                      QHostAddress(QStringLiteral("::1")), QHostAddress(QStringLiteral("::"))};
    for (const QHostAddress &address : addresses) {
        // Listening without naming a port lets the system pick a free one, so the rounds do not
        // depend on a fixed number.
        QTcpServer server;
        ASSERT_TRUE(server.listen(address)) << address.toString().toStdString();
        const int port = server.serverPort();
        EXPECT_EQ(ProxyProbes::listenerPID(port), ::getpid()) << address.toString().toStdString();
        EXPECT_TRUE(ProxyProbes::isListening(port)) << address.toString().toStdString();
        server.close();
        EXPECT_EQ(ProxyProbes::listenerPID(port), std::nullopt);
        EXPECT_FALSE(ProxyProbes::isListening(port));
    }
    // Values outside 1 to 65535 are answered with false; 65536 would wrap round to 0 if cut to 16
    // bits.
    for (const int outside : {0, -1, 65536})
        EXPECT_FALSE(ProxyProbes::isListening(outside));
}

class ProxyProbesProcessTest : public IsolatedTest {};

TEST_F(ProxyProbesProcessTest, KnowsWhichProgramAProcessRuns)
{
    const QString self = QFile::symLinkTarget(QStringLiteral("/proc/self/exe"));
    const QString link = pathFor(QStringLiteral("through-a-link"));
    ASSERT_TRUE(QFile::link(self, link));
    EXPECT_EQ(ProxyProbes::executablePath(::getpid()), self);
    // The path is given through a link while the process reports its real file, so the two match
    // only once the link is resolved.
    EXPECT_TRUE(ProxyProbes::isRunning(::getpid(), link));
    EXPECT_FALSE(ProxyProbes::isRunning(::getpid(), QStringLiteral("/bin/sh")));
    EXPECT_FALSE(ProxyProbes::isRunning(::getpid(), pathFor(QStringLiteral("missing"))));
    EXPECT_EQ(ProxyProbes::executablePath(0), std::nullopt);
    EXPECT_EQ(ProxyProbes::openPidfd(1), -1); // never a group, never init
}

TEST_F(ProxyProbesProcessTest, WaitKillsOnlyWhatOutlivesTheWait)
{
    QProcess quick;
    quick.start(QStringLiteral("/bin/true"));
    ASSERT_TRUE(quick.waitForStarted());
    // Opened before waitForFinished collects the child, while the process id still belongs to it;
    // the descriptor stays valid after that.
    const int quickFd = ProxyProbes::openPidfd(pid_t(quick.processId()));
    ASSERT_TRUE(quick.waitForFinished());
    ProxyProbes::wait(quickFd, 5000ms);
    EXPECT_EQ(quick.exitStatus(), QProcess::NormalExit);
    ::close(quickFd);

    QProcess stubborn;
    stubborn.start(QStringLiteral("/bin/sleep"), {QStringLiteral("100")});
    ASSERT_TRUE(stubborn.waitForStarted());
    const int stubbornFd = ProxyProbes::openPidfd(pid_t(stubborn.processId()));
    // With no time allowed, the 100 second sleep is still running, so the wait has to kill it.
    // QProcess reports an end by signal as CrashExit.
    ProxyProbes::wait(stubbornFd, 0ms);
    ASSERT_TRUE(stubborn.waitForFinished());
    EXPECT_EQ(stubborn.exitStatus(), QProcess::CrashExit);
    ::close(stubbornFd);
}

} // namespace
