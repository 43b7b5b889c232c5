// The supervisor's record of which terminal sessions run a shell.

#include "Core/Proxy/ProxySupervisor.h"

#include <QObject>

#include <gtest/gtest.h>

namespace {

TEST(ProxySupervisorShellsTest, EachOwnerCountsOnceWhileItsShellRuns)
{
    ProxySupervisor &supervisor = ProxySupervisor::shared();
    const qsizetype before = supervisor.runningShellCount();
    QObject first;
    QObject second;
    supervisor.noteShell(&first, true);
    supervisor.noteShell(&first, true);
    supervisor.noteShell(&second, true);
    EXPECT_EQ(supervisor.runningShellCount(), before + 2);
    supervisor.noteShell(&first, false);
    EXPECT_EQ(supervisor.runningShellCount(), before + 1);
    // An end the supervisor never saw start changes nothing.
    supervisor.noteShell(&first, false);
    EXPECT_EQ(supervisor.runningShellCount(), before + 1);
    supervisor.noteShell(&second, false);
    EXPECT_EQ(supervisor.runningShellCount(), before);
}

} // namespace
