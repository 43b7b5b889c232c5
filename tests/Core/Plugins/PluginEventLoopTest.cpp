/*
 * Runs small scripts in a loaded plug-in runtime to check its timers, microtasks, background work
 * and host-made promises. A test takes a runtime from the fixture, reaches its event loop through
 * loop(), and hands promises made in C++ to the script with defineGlobal. Settlements and timer
 * callbacks arrive through Qt's event loop, so the tests that wait for one spin that loop with
 * qWaitFor until a script variable shows the result.
 */
#include "Core/Plugins/PluginEventLoop.h"
#include "support/EventWaits.h"

#include "PluginScriptFixture.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace {

class PluginEventLoopTest : public PluginScriptFixture {};

TEST_F(PluginEventLoopTest, theHostSpeaksVersionTwelveAndOffersNoModules)
{
    auto runtime = loaded("");
    EXPECT_EQ(evaluate(*runtime, u"String(halvenor.apiVersion())"_qs), QVariant(u"12"_qs));
    EXPECT_EQ(evaluate(*runtime, u"[typeof require, typeof fetch, typeof XMLHttpRequest, typeof process].join()"_qs),
              QVariant(u"undefined,undefined,undefined,undefined"_qs));
}

TEST_F(PluginEventLoopTest, timersRefuseWhatTheyCannotRun)
{
    auto runtime = loaded("");
    // A refused timer answers id 0 and logs a line instead of throwing. Script numbers come back
    // as doubles, hence 0.0.
    EXPECT_EQ(evaluate(*runtime, u"setTimeout(\"code\", 10)"_qs), QVariant(0.0));
    EXPECT_EQ(runtime->log().last(), u"setTimeout needs a function."_qs);
    EXPECT_EQ(evaluate(*runtime, u"setInterval(5, 10)"_qs), QVariant(0.0));
    EXPECT_EQ(runtime->log().last(), u"setInterval needs a function."_qs);
    // The two refusals used up no id, so the first accepted timer gets 1. Its delay of 1e9 ms is
    // over eleven days, which keeps it live for the whole test.
    EXPECT_EQ(evaluate(*runtime, u"setTimeout(function () {}, 1e9)"_qs), QVariant(1.0));
    // One timer is live already: 63 more make 64, and the last call, the 65th, gets 0.
    EXPECT_EQ(evaluate(*runtime, u"for (var i = 0; i < 63; i++) setTimeout(function () {}, 1e9); setTimeout(function () {}, 1e9)"_qs),
              QVariant(0.0));
    EXPECT_EQ(runtime->log().last(), u"This plugin already has 64 timers running; the newest was ignored."_qs);
    EXPECT_EQ(runtime->loop().liveTimers(), 64);
}

TEST_F(PluginEventLoopTest, timerAndSettlementIdsInterleave)
{
    auto runtime = loaded("");
    EXPECT_EQ(evaluate(*runtime, u"setTimeout(function () {})"_qs), QVariant(1.0));
    // Takes id 2 from the counter the timers use, so the next timer gets 3.
    PluginEventLoop::Pending pending = runtime->loop().pending();
    EXPECT_EQ(evaluate(*runtime, u"setTimeout(function () {})"_qs), QVariant(3.0));
}

TEST_F(PluginEventLoopTest, microtasksRunBeforeTimersAndOddDelaysRunNextTurn)
{
    // The string "100" counts as no delay. Read as 100 ms, it would put "string" after "negative";
    // as it is, the three timers fire in the order they were set.
    auto runtime = loaded("var order = [];\n"
                          "setTimeout(function () { order.push(\"timer\"); });\n"
                          "setTimeout(function () { order.push(\"string\"); }, \"100\");\n"
                          "setTimeout(function () { order.push(\"negative\"); }, -5);\n"
                          "queueMicrotask(function () { order.push(\"micro\"); });\n");
    ASSERT_TRUE(QTest::qWaitFor([&] { return evaluate(*runtime, u"order.length"_qs).toInt() == 4; }, EventWaits::deadlineMs));
    EXPECT_EQ(evaluate(*runtime, u"order.join()"_qs), QVariant(u"micro,timer,string,negative"_qs));
}

TEST_F(PluginEventLoopTest, intervalsKeepAFourMillisecondFloorAndClearFromTheirOwnHandler)
{
    auto runtime = loaded("var fired = 0; var id = setInterval(function () { fired++; }, 0);\n"
                          "var once = 0; var own = setInterval(function () { once++; clearInterval(own); }, 1);\n");
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return evaluate(*runtime, u"fired"_qs).toInt() >= 5; }, EventWaits::deadlineMs));
    // The clock starts after the intervals were set, so it can read slightly under five full
    // periods; the 1 ms taken off allows for that.
    EXPECT_GE(clock.elapsed(), 5 * PluginEventLoop::shortestInterval - 1);
    EXPECT_EQ(evaluate(*runtime, u"once"_qs), QVariant(1.0));
    EXPECT_EQ(runtime->loop().liveTimers(), 1);
    // clearTimeout also ends an interval. The other three calls name nothing live and must do no
    // harm.
    evaluate(*runtime, u"clearTimeout(id); clearTimeout(\"1\"); clearTimeout(undefined); clearTimeout(999)"_qs);
    EXPECT_EQ(runtime->loop().liveTimers(), 0);
}

TEST_F(PluginEventLoopTest, hostWorkSettlesWithPlainStrings)
{
    auto runtime = loaded("var outcome = [];");
    PluginEventLoop &loop = runtime->loop();
    runtime->scriptContext().defineGlobal("failed", loop.perform([]() -> PluginEventLoop::Result {
        return std::unexpected(u"The disk is full."_qs);
    }));
    runtime->scriptContext().defineGlobal("thrown", loop.perform([]() -> PluginEventLoop::Result {
        throw std::runtime_error("broken");
    }));
    runtime->scriptContext().defineGlobal("worked", loop.perform([] { return PluginEventLoop::Result(QVariantMap{{u"n"_qs, 2}}); }));
    // Rejections arrive as plain strings, not Error objects, so typeof gives "string" and
    // e.message is undefined.
    evaluate(*runtime, u"failed.catch(function (e) { outcome.push(typeof e + \":\" + e + \":\" + e.message); });"
                      u"thrown.catch(function (e) { outcome.push(e); });"
                      u"worked.then(function (v) { outcome.push(v.n); });"_qs);
    ASSERT_TRUE(QTest::qWaitFor([&] { return evaluate(*runtime, u"outcome.length"_qs).toInt() == 3; }, EventWaits::deadlineMs));
    const QStringList outcome = evaluate(*runtime, u"outcome.map(String)"_qs).toStringList();
    // The three jobs may finish in any order, so only membership is checked.
    EXPECT_TRUE(outcome.contains(u"string:The disk is full.:undefined"_qs));
    EXPECT_TRUE(outcome.contains(u"broken"_qs));
    EXPECT_TRUE(outcome.contains(u"2"_qs));
}

TEST_F(PluginEventLoopTest, aPendingPromiseSettlesOnceFromAnyThread)
{
    auto runtime = loaded("var seen = [];");
    PluginEventLoop::Pending pending = runtime->loop().pending();
    runtime->scriptContext().defineGlobal("waiting", pending.promise);
    evaluate(*runtime, u"waiting.then(function (v) { seen.push(v); })"_qs);
    // join() returns after both calls were made, so the second settle cannot come later than the
    // checks below.
    std::thread([settle = pending.settle] {
        settle(PluginEventLoop::Result(u"first"_qs));
        settle(PluginEventLoop::Result(u"second"_qs));
    }).join();
    ASSERT_TRUE(QTest::qWaitFor([&] { return evaluate(*runtime, u"seen.length"_qs).toInt() == 1; }, EventWaits::deadlineMs));
    EXPECT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(evaluate(*runtime, u"seen.join()"_qs), QVariant(u"first"_qs));
}

TEST_F(PluginEventLoopTest, aTornDownLoopRefusesEverything)
{
    auto runtime = loaded("var reason;");
    runtime->loop().cancelAll();
    runtime->scriptContext().defineGlobal("late", runtime->loop().perform([] { return PluginEventLoop::Result(); }));
    // The script's value is setTimeout's 0. The catch handler runs as a microtask, so `reason` is
    // read by a separate evaluation.
    EXPECT_EQ(evaluate(*runtime, u"late.catch(function (e) { reason = e; }); setTimeout(function () {})"_qs), QVariant(0.0));
    EXPECT_EQ(evaluate(*runtime, u"reason"_qs), QVariant(u"This plugin is unloading."_qs));
}

} // namespace
