/*
 * Runs plug-in scripts that loop, hoard memory or queue promise jobs without end, and checks that
 * the watchdog stops them, reports it, and leaves the runtime usable. Scripts are entered by
 * load(), by run() for a command, by a timer while the test waits, or by enter() directly. Tests
 * that expect a failed load build their runtime themselves, since loaded() expects success.
 * Several shrink the budgets with setBudgets(), yet the messages keep naming 5 seconds and 512 MB,
 * so those figures do not show the budget in force.
 */
#include "Core/Plugins/PluginEventLoop.h"
#include "Core/Plugins/PluginWatchdog.h"
#include "Platform/JavaScript/ScriptExecutionLimit.h"

#include "PluginScriptFixture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

class PluginWatchdogTest : public PluginScriptFixture {
protected:
    // The time budget plus a second of slack for noticing the overrun and unwinding the script.
    static constexpr qint64 allowance = PluginWatchdog::timeBudgetMilliseconds + 1000;
};

TEST_F(PluginWatchdogTest, aLoopingTopLevelFailsToLoad)
{
    // Without the execution limit the endless loop below would never return, so the test ends here
    // instead of hanging.
    ASSERT_TRUE(ScriptExecutionLimit::isAvailable());
    PluginRuntime runtime(bundleWith("halvenor.addCommand(\"c\", \"C\", function () {}); for (;;) {}", u"Spinner"_qs));
    QElapsedTimer clock;
    clock.start();
    const auto outcome = runtime.load();
    EXPECT_LT(clock.elapsed(), allowance);
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().description(), u"“Spinner” was stopped: its script ran for more than 5 seconds."_qs);
    // The command was registered before the loop began, so an empty list shows that a failed load
    // takes back what the script had already set up.
    EXPECT_TRUE(runtime.commands().isEmpty());
    EXPECT_EQ(runtime.log(), QStringList({outcome.error().description()}));
}

TEST_F(PluginWatchdogTest, aSpinningIntervalIsStoppedAndItsTimersCleared)
{
    auto runtime = loaded("var spins = 0;\n"
                          "halvenor.addCommand(\"ok\", \"OK\", function () { halvenor.log(\"still works \" + spins); });\n"
                          "setTimeout(function () {}, 1e6);\n"
                          "setInterval(function () { spins++; for (;;) {} }, 10);\n");
    QElapsedTimer clock;
    clock.start();
    const QString message = u"“Sample” was stopped: its script ran for more than 5 seconds."_qs;
    ASSERT_TRUE(waitForLog(*runtime, message));
    // A second more than elsewhere, as the interval has to fire first and waitForLog only polls
    // the log.
    EXPECT_LT(clock.elapsed(), allowance + 1000);
    // The stop clears every timer of the plug-in, including the harmless timeout of 1,000 seconds
    // that never ran.
    EXPECT_EQ(runtime->loop().liveTimers(), 0);
    EXPECT_EQ(runtime->run(u"ok"_qs), std::nullopt);
    // spins is 1 because the interval ran once and was never called again. That the command can
    // read it shows the script's state and commands outlive the stop.
    EXPECT_EQ(runtime->log().last(), u"still works 1"_qs);
}

TEST_F(PluginWatchdogTest, aRunawayAllocationIsStopped)
{
    // fill() writes to each slot, so the memory is really used and not just reserved. At 8 bytes a
    // slot an array takes 512 KiB, and about 128 of them reach the 64 MiB set below.
    auto runtime = loaded("halvenor.addCommand(\"grow\", \"Grow\", function () {\n"
                          "  var kept = []; for (;;) kept.push(new Array(1 << 16).fill(kept.length)); });\n"
                          "halvenor.addCommand(\"ok\", \"OK\", function () { return 1; });\n");
    // A smaller budget than the program's, so the test machine is spared half a gigabyte.
    runtime->watchdog().setBudgets(PluginWatchdog::timeBudgetMilliseconds, 64 * 1024 * 1024);
    QElapsedTimer clock;
    clock.start();
    EXPECT_EQ(runtime->run(u"grow"_qs), u"“Sample” was stopped: its script used more than 512 MB of memory."_qs);
    EXPECT_LT(clock.elapsed(), allowance);
    EXPECT_EQ(runtime->run(u"ok"_qs), std::nullopt);
}

// A chain of promise jobs, each queueing the next, ran for ever after the call that started it
// returned: the jobs now run within the call's budget, which stops them with the call.
TEST_F(PluginWatchdogTest, anEndlessChainOfPromiseJobsIsStoppedWithItsCall)
{
    // The first turn runs directly and each later one as a promise job, so the function itself
    // returns at once while the chain goes on.
    const QByteArray chain = "(function again() { turns++; return Promise.resolve().then(again); })();";
    const QString message = u"“Sample” was stopped: its script ran for more than 5 seconds."_qs;
    auto runtime = loaded("var turns = 0;\n"
                          "halvenor.addCommand(\"chain\", \"Chain\", function () { " + chain + " });\n"
                          "halvenor.addCommand(\"later\", \"Later\", function () { setTimeout(function () { " + chain + " }, 0); });\n"
                          "halvenor.addCommand(\"awaits\", \"Awaits\", async function () {\n"
                          "  for (var i = 0; i < 1000; i++) await null; halvenor.log(\"awaited \" + i); });\n");
    // A fraction of the program's budget stops the chain as surely.
    runtime->watchdog().setBudgets(300, PluginWatchdog::memoryBudgetBytes);
    EXPECT_EQ(runtime->run(u"chain"_qs), message);
    const double turns = evaluate(*runtime, u"turns"_qs).toDouble();
    // More than one turn means that jobs ran inside the call, not just the function's first,
    // direct turn.
    EXPECT_GT(turns, 1);
    EXPECT_EQ(evaluate(*runtime, u"turns"_qs).toDouble(), turns) << "the rest of the chain was dropped";

    // Jobs a well-behaved call queues still all run before it is over.
    EXPECT_EQ(runtime->run(u"awaits"_qs), std::nullopt);
    // Read straight after run(), with no event loop in between, so all thousand awaits must have
    // finished before run() returned.
    EXPECT_EQ(runtime->log().last(), u"awaited 1000"_qs);

    // A chain a timer starts is stopped the same way.
    const auto stops = [&] { return runtime->log().count(message); };
    // Succeeds because the command merely sets a timer; the chain starts later, from the event
    // loop that the next line keeps running.
    EXPECT_EQ(runtime->run(u"later"_qs), std::nullopt);
    // Two, since the log still holds the message from the "chain" command above.
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops() == 2; }, 30'000));
    // Both chains add to the same counter. The timer's direct turn gives turns + 1, so anything
    // above that comes from its promise jobs.
    EXPECT_GT(evaluate(*runtime, u"turns"_qs).toDouble(), turns + 1);
}

TEST_F(PluginWatchdogTest, aTopLevelThatStartsAnEndlessChainOfPromiseJobsFailsToLoad)
{
    PluginRuntime runtime(bundleWith("halvenor.addCommand(\"c\", \"C\", function () {});\n"
                                     "(async function () { for (;;) await null; })();",
                                     u"Chain"_qs));
    // Has to be set before load(), because the top level itself is on trial. The script's last
    // statement returns at the first await, so the load fails only if the jobs it queued count as
    // part of it.
    runtime.watchdog().setBudgets(300, PluginWatchdog::memoryBudgetBytes);
    const auto outcome = runtime.load();
    ASSERT_FALSE(outcome.has_value());
    EXPECT_EQ(outcome.error().description(), u"“Chain” was stopped: its script ran for more than 5 seconds."_qs);
    EXPECT_TRUE(runtime.commands().isEmpty());
}

// One native step could take gigabytes before the watchdog looked: what takes its memory at
// once is refused past the budget, and what stays within it works as it always did.
TEST_F(PluginWatchdogTest, oneStepThatWouldTakeMoreThanTheBudgetIsRefused)
{
    // The refused cases ask for about 1 or 2 GiB of bytes, such as 2^27 doubles of 8 bytes each,
    // or for strings of 2^29 characters. The small ones check that views with an offset, from(),
    // of(), instanceof and name behave as usual. outcome() gives results as JSON, hence the quotes
    // around expected strings.
    auto runtime = loaded("");
    const QString refused = u"threw: A plugin may not take more than 512 MB of memory at once."_qs;
    const struct {
        QString expression;
        QString outcome;
    } cases[] = {
        {u"new Uint8Array(2 ** 31 - 1).fill(1).length"_qs, refused},
        {u"new Float64Array(2 ** 27).length"_qs, refused},
        {u"new ArrayBuffer(2 ** 30).byteLength"_qs, refused},
        {u"Uint8Array.from({ length: 2 ** 30 }).length"_qs, refused},
        {u"\"ab\".repeat(2 ** 28).length"_qs, refused},
        {u"\"\".padStart(2 ** 29, \"x\").length"_qs, refused},
        {u"new Uint8Array(16).fill(7)[15]"_qs, u"7"_qs},
        {u"new Uint8Array(new ArrayBuffer(8), 4, 2).length"_qs, u"2"_qs},
        {u"Uint8Array.from([1, 2, 3]).length + Float32Array.of(1, 2).length"_qs, u"5"_qs},
        {u"new Uint8Array(4) instanceof Uint8Array && Uint8Array.name"_qs, u"\"Uint8Array\""_qs},
        {u"\"ab\".repeat(3) + \"7\".padStart(3, \"0\") + \"x\".padEnd(2)"_qs, u"\"ababab007x \""_qs},
    };
    // Measured around all cases together: a refusal must come before the memory is taken, as
    // filling the first array alone would add some 2 GiB.
    const qint64 before = PluginWatchdog::residentBytes();
    for (const auto &[expression, expected] : cases)
        EXPECT_EQ(outcome(*runtime, expression), expected) << expression.toStdString();
    EXPECT_LT(PluginWatchdog::residentBytes() - before, PluginWatchdog::memoryBudgetBytes);
}

TEST_F(PluginWatchdogTest, timeInAModalWaitDoesNotCount)
{
    auto runtime = loaded("");
    runtime->watchdog().setBudgets(300, PluginWatchdog::memoryBudgetBytes);
    bool finished = false;
    runtime->enter([&] {
        // The 500 ms wait is longer than the 300 ms budget, so the call survives only if the clock
        // stands still during waitOutside().
        runtime->waitOutside([] { QTest::qWait(500); });
        finished = true;
    });
    EXPECT_TRUE(finished);
    EXPECT_FALSE(runtime->watchdog().stopped());
}

} // namespace
