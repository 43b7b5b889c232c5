#include "Platform/JavaScript/ScriptContext.h"
#include "Platform/JavaScript/ScriptConversion.h"
#include "Platform/JavaScript/ScriptExecutionLimit.h"
#include "Platform/JavaScript/ScriptJobHold.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

class ScriptJobHoldTest : public ::testing::Test {
protected:
    ScriptJobHoldTest()
    {
        m_script.setExceptionSink([this](JSValueRef) { ++m_thrown; });
    }

    double number(const QString &source)
    {
        return ScriptConversion::toVariant(m_script.context(), m_script.evaluate(source)).toDouble();
    }

    ScriptContext m_script{u"job hold test"_qs};
    int m_thrown = 0;
};

TEST_F(ScriptJobHoldTest, heldJobsRunInOrderOnlyWhenRunWithTheJobsTheyQueue)
{
    ASSERT_TRUE(ScriptJobHold::isAvailable());
    ScriptJobHold hold(m_script);
    m_script.evaluate(u"var order = [];"
                      u"Promise.resolve().then(function () { order.push(1); return Promise.resolve(); })"
                      u"  .then(function () { order.push(3); });"
                      u"(async function () { order.push(0); await null; order.push(2); })();"_qs);
    EXPECT_EQ(number(u"order.length"_qs), 1) << "nothing but the synchronous part ran while held";
    hold.run();
    EXPECT_EQ(ScriptConversion::toVariant(m_script.context(), m_script.evaluate(u"order.join()"_qs)).toString(),
              u"0,1,2,3"_qs);
    // Released, the engine runs new jobs itself again as a call returns.
    m_script.evaluate(u"Promise.resolve().then(function () { order.push(4); });"_qs);
    EXPECT_EQ(number(u"order.length"_qs), 5);
    EXPECT_EQ(m_thrown, 0);
}

// Left to the engine, a chain of jobs each queueing the next is never asked about and runs for
// ever; run inside the hold's call, the execution limit stops it and the rest of it is dropped.
TEST_F(ScriptJobHoldTest, theExecutionLimitStopsAnEndlessChainOfJobsAndDropsTheRest)
{
    ASSERT_TRUE(ScriptJobHold::isAvailable());
    ASSERT_TRUE(ScriptExecutionLimit::isAvailable());
    struct Watch {
        JSContextGroupRef group;
        QElapsedTimer clock;
        int asked = 0;
    } watch{m_script.group()};
    watch.clock.start();
    // The engine asks once per arming, so a callback that goes on arms it again.
    static const ScriptExecutionLimit::ShouldStop shouldStop = [](JSContextRef, void *data) {
        auto *watched = static_cast<Watch *>(data);
        ++watched->asked;
        if (watched->clock.elapsed() > 200)
            return true;
        ScriptExecutionLimit::set(watched->group, 0.01, shouldStop, watched);
        return false;
    };
    {
        ScriptJobHold hold(m_script);
        m_script.evaluate(u"var turns = 0; (function again() { turns++; return Promise.resolve().then(again); })();"_qs);
        ScriptExecutionLimit::set(m_script.group(), 0.01, shouldStop, &watch);
        hold.run();
        ScriptExecutionLimit::clear(m_script.group());
    }
    EXPECT_GT(watch.asked, 0);
    EXPECT_EQ(m_thrown, 1) << "the stop is reported as the call's exception";
    const double turns = number(u"turns"_qs);
    EXPECT_GT(turns, 1);
    EXPECT_EQ(number(u"Promise.resolve().then(function () {}); turns"_qs), turns) << "the rest of the chain is gone";
}

} // namespace
