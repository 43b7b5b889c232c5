/*
 * Runs real child processes through BlockingProcess::run and checks what comes back. A Launch goes
 * in and an optional comes out: it is filled when the program ended or could not start (status
 * -1), and empty when the time limit or a stop request cut the run short. Where a whole process
 * group must die, the shell first writes its own pid to a file, and the test then uses that number
 * as the group id.
 */
#include "Platform/BlockingProcess.h"

#include "support/IsolatedTest.h"
#include "support/ProcessGroups.h"
#include "support/TestFiles.h"

#include <QFile>

#include <csignal>
#include <future>
#include <thread>

namespace {

// Runs off the main thread, as every caller must.
std::optional<BlockingProcess::Finished> runShell(const QString &script, std::chrono::milliseconds limit = std::chrono::seconds(20),
                                                 std::optional<QByteArray> input = std::nullopt, std::stop_token stop = {})
{
    // The defaults give a 20 second limit, no input, and a stop token without a source, which can
    // never ask for a stop.
    BlockingProcess::Launch launch;
    launch.program = QStringLiteral("/bin/sh");
    launch.arguments = {QStringLiteral("-c"), script};
    launch.environment = BlockingProcess::currentEnvironment();
    launch.input = std::move(input);
    launch.limit = limit;
    launch.stop = std::move(stop);
    // Waiting in get() keeps launch alive for the lambda, which holds it by reference.
    return std::async(std::launch::async, [&] { return BlockingProcess::run(launch); }).get();
}

class BlockingProcessTest : public IsolatedTest {};

} // namespace

TEST_F(BlockingProcessTest, GivesStatusAndBothStreams)
{
    struct Case {
        const char *script;
        int status;
        QByteArray output;
        QByteArray errors;
    };
    // A child killed by a signal reports 128 plus its number, as a shell does, so SIGKILL (9)
    // gives 137. With no input given, read meets end of file at once, so the last script prints
    // empty brackets instead of hanging.
    const Case cases[] = {
        {"printf out; printf err >&2; exit 3", 3, "out", "err"},
        {"kill -9 $$", 128 + SIGKILL, "", ""},
        {"read line; echo \"[$line]\"", 0, "[]\n", ""},
    };
    for (const Case &c : cases) {
        const auto finished = runShell(QString::fromUtf8(c.script));
        ASSERT_TRUE(finished) << c.script;
        EXPECT_EQ(finished->status, c.status) << c.script;
        EXPECT_EQ(finished->output, c.output) << c.script;
        EXPECT_EQ(finished->errors, c.errors) << c.script;
    }
}

TEST_F(BlockingProcessTest, AProgramThatCannotStartGivesMinusOne)
{
    BlockingProcess::Launch missing;
    missing.program = pathFor(QStringLiteral("missing"));
    // exec would cut the argument at its NUL and run "echo" with another one.
    BlockingProcess::Launch cut;
    cut.program = QStringLiteral("/bin/echo");
    cut.arguments = {QStringLiteral("a") + QChar(0) + QStringLiteral("b")};
    for (const BlockingProcess::Launch &launch : {missing, cut}) {
        const auto finished = std::async(std::launch::async, [&] { return BlockingProcess::run(launch); }).get();
        ASSERT_TRUE(finished);
        // A failed start still fills the optional, so callers can tell it from a run that was cut
        // short.
        EXPECT_EQ(finished->status, -1);
        EXPECT_TRUE(finished->output.isEmpty());
        EXPECT_TRUE(finished->errors.isEmpty());
    }
}

TEST_F(BlockingProcessTest, DrainsMegabytesOnBothStreamsWhileFeedingInput)
{
    // Each stream alone outgrows a pipe many times over: a runner that read them one after the
    // other, or wrote all input before reading, would deadlock here.
    const QByteArray input(3 * 1024 * 1024, 'i');
    // head fills stderr in the background while cat copies the input to stdout. The wait matters:
    // without it the shell could exit before head has written all 4000000 bytes.
    const auto finished = runShell(QStringLiteral("head -c 4000000 /dev/zero >&2 & cat; wait"), std::chrono::seconds(60), input);
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, 0);
    EXPECT_EQ(finished->output, input);
    EXPECT_EQ(finished->errors.size(), 4000000);
}

TEST_F(BlockingProcessTest, AProgramThatLeavesInputUnreadDoesNotEndTheCaller)
{
    // A megabyte is more than a pipe normally holds, so the write is still under way when the
    // shell exits. Writing to a pipe without a reader raises SIGPIPE, whose default action would
    // kill the test process itself.
    const auto finished = runShell(QStringLiteral("exit 0"), std::chrono::seconds(20), QByteArray(1024 * 1024, 'x'));
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, 0);
}

TEST_F(BlockingProcessTest, EndsWhenTheChildDoesThoughAGrandchildHoldsItsPipes)
{
    // The background sleep inherits the shell's stdout and stderr. A runner that waited for end of
    // file on them would reach the 20 second limit and return nothing.
    const auto finished = runShell(QStringLiteral("sleep 60 & echo $!; echo done"));
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->status, 0);
    // The first line is the pid of the sleep, needed to kill it at the end, since it outlives the
    // run.
    const QList<QByteArray> lines = finished->output.split('\n');
    ASSERT_GE(lines.size(), 2);
    EXPECT_EQ(lines[1], "done");
    ::kill(pid_t(lines[0].toInt()), SIGKILL);
}

TEST_F(BlockingProcessTest, TheLimitEndsTheWholeGroupEvenWhereSigtermIsIgnored)
{
    const QString pidFile = pathFor(QStringLiteral("pid"));
    // An ignored signal stays ignored across fork and exec, so the sleep shrugs off SIGTERM as
    // well.
    const QString script = QStringLiteral("trap '' TERM; sleep 60 & echo \"$$.\" > '%1'; wait").arg(pidFile);
    const auto finished = runShell(script, std::chrono::seconds(2));
    EXPECT_FALSE(finished);
    const pid_t group = ProcessGroups::awaitWrittenNumber(pidFile);
    ASSERT_GT(group, 1);
    EXPECT_TRUE(ProcessGroups::awaitGroupEnd(group));
}

TEST_F(BlockingProcessTest, AStopEndsTheRunAndItsGroup)
{
    const QString pidFile = pathFor(QStringLiteral("pid"));
    std::stop_source stop;
    // The lambda borrows pidFile and stop. Both are declared before the future, whose destructor
    // waits for the task, so they outlive it even when an assertion returns early.
    auto running = std::async(std::launch::async, [&] {
        return runShell(QStringLiteral("echo \"$$.\" > '%1'; sleep 60").arg(pidFile), std::chrono::seconds(60), {}, stop.get_token());
    });
    // Waiting for the pid proves the script is running, so the stop below hits a live process and
    // not a run that has yet to start.
    const pid_t group = ProcessGroups::awaitWrittenNumber(pidFile);
    ASSERT_GT(group, 1);
    stop.request_stop();
    EXPECT_FALSE(running.get());
    EXPECT_TRUE(ProcessGroups::awaitGroupEnd(group));

    // Asked to stop before it starts, nothing runs at all.
    EXPECT_FALSE(runShell(QStringLiteral("echo \"$$.\" > '%1'").arg(pidFile + u'2'), std::chrono::seconds(5), {}, stop.get_token()));
    EXPECT_FALSE(QFile::exists(pidFile + u'2'));
}
