/*
 * Drives ChildProcess with real shells and checks what its handlers receive. A Record supplies the
 * three handlers, gathers output, errors and exit under one mutex as they arrive from the reader
 * thread, and lets the test wait for the end. The tests then look at the order of delivery, at the
 * fate of the whole process group after terminate, and at the error from a failed start.
 */
#include "Platform/ChildProcess.h"

#include "Platform/BlockingProcess.h"

#include "support/EventWaits.h"
#include "support/IsolatedTest.h"
#include "support/ProcessGroups.h"
#include "support/TestFiles.h"

#include <QTest>

#include <csignal>
#include <future>
#include <mutex>

namespace {

// What the reader thread handed over, in order.
struct Record {
    std::mutex mutex;
    QByteArray output;
    QByteArray errors;
    std::optional<ProcessSpawn::Exit> exit;
    // Set when stdout bytes arrive after the exit was recorded, which would break the promised
    // order.
    bool outputAfterEnd = false;

    // The handlers capture this, so the Record must outlive the child. The tests declare it first,
    // so that it is destroyed last.
    ChildProcess::Handlers handlers()
    {
        return {[this](QByteArray bytes) {
                    std::scoped_lock lock(mutex);
                    outputAfterEnd |= exit.has_value();
                    output += bytes;
                },
                [this](QByteArray bytes) {
                    std::scoped_lock lock(mutex);
                    errors += bytes;
                },
                [this](ProcessSpawn::Exit ended) {
                    std::scoped_lock lock(mutex);
                    exit = ended;
                }};
    }
    // Polls while processing events, and gives false once the deadline passes. After true, the
    // tests read the fields without the lock, which relies on the exit being the last thing handed
    // over.
    bool awaitExit()
    {
        return QTest::qWaitFor(
            [this] {
                std::scoped_lock lock(mutex);
                return exit.has_value();
            },
            EventWaits::deadlineMs);
    }
};

std::unique_ptr<ChildProcess> startShell(const QString &script, Record &record)
{
    ChildProcess::Launch launch{QStringLiteral("/bin/sh"), {QStringLiteral("-c"), script}, QString(),
                                BlockingProcess::currentEnvironment()};
    return ChildProcess::start(launch, record.handlers());
}

class ChildProcessTest : public IsolatedTest {};

} // namespace

TEST_F(ChildProcessTest, HandsOverItsStreamsThenItsEnd)
{
    Record record;
    const std::unique_ptr<ChildProcess> child = startShell(
        QStringLiteral("read line; echo \"[$line]\"; printf err >&2; head -c 300000 /dev/zero; exit 4"), record);
    ASSERT_TRUE(child);
    // The child leads its own process group, so its pid doubles as the group id.
    EXPECT_EQ(::getpgid(child->pid()), child->pid());
    // The script blocks in read until this line arrives, newline included.
    EXPECT_TRUE(std::async(std::launch::async, [&] { return child->write("hello\n"); }).get());
    ASSERT_TRUE(record.awaitExit());
    EXPECT_EQ(record.exit->status, 4);
    EXPECT_FALSE(record.exit->signalled);
    // "[hello]" and its newline make 8 bytes; the zeros follow. That is more than a pipe normally
    // holds, so output comes in several pieces, all due before the exit.
    EXPECT_EQ(record.output.size(), qsizetype(8 + 300000));
    EXPECT_TRUE(record.output.startsWith("[hello]\n"));
    EXPECT_EQ(record.errors, "err");
    EXPECT_FALSE(record.outputAfterEnd);
}

TEST_F(ChildProcessTest, TerminatingEndsTheWholeGroup)
{
    Record record;
    const QString numberFile = pathFor(QStringLiteral("grandchild"));
    // The grandchild ignores SIGTERM: only the kill after the grace ends it.
    const std::unique_ptr<ChildProcess> child = startShell(
        QStringLiteral("sh -c 'trap \"\" TERM; echo $$. > %1; while :; do sleep 1; done' & wait").arg(numberFile), record);
    ASSERT_TRUE(child);
    ASSERT_GT(ProcessGroups::awaitWrittenNumber(numberFile), 0);
    child->terminate();
    ASSERT_TRUE(record.awaitExit());
    EXPECT_TRUE(record.exit->signalled);
    // With signalled set, status is the bare signal number, not 128 plus it as in BlockingProcess.
    // It describes the outer shell, which has no trap and dies of SIGTERM.
    EXPECT_EQ(record.exit->status, SIGTERM);
    // Asked once, without waiting: by the time the exit is reported, the stubborn grandchild must
    // be gone too.
    EXPECT_FALSE(ProcessSpawn::groupHasLiveMembers(child->pid()));
}

TEST_F(ChildProcessTest, AProgramThatIsMissingIsNotStarted)
{
    Record record;
    QString error;
    ChildProcess::Launch launch{pathFor(QStringLiteral("missing")), {}, QString(), {}};
    // A failed start gives a null pointer and fills the error text, here with the system's message
    // for a missing file.
    EXPECT_FALSE(ChildProcess::start(launch, record.handlers(), &error));
    EXPECT_TRUE(error.contains(QStringLiteral("No such file")));
}
