/*
 * Checks the bridge between script values and Qt ones in both directions, and how exceptions,
 * promises and protected values behave around it. Most tests evaluate a source text in one
 * ScriptContext and convert what it returns; globals set by one evaluate() are still there for the
 * next, and several tests build on that. Conversion runs script code of its own, such as getters
 * and proxy traps, so it has to withstand throws, cycles, deep nesting and false lengths.
 */
#include "Platform/JavaScript/ScriptContext.h"
#include "Platform/JavaScript/ScriptConversion.h"
#include "Platform/JavaScript/ScriptPromise.h"
#include "Platform/JavaScript/ScriptProtectedValue.h"

#include <JavaScriptCore/JavaScript.h>

#include <gtest/gtest.h>

namespace {

class ScriptConversionTest : public ::testing::Test {
protected:
    // The sink keeps the text of the latest exception, or "?" if that can't be turned into text
    // itself. It holds a pointer to the fixture, which owns the context and so lasts as long as it
    // does.
    ScriptConversionTest()
    {
        m_script.setExceptionSink([this](JSValueRef exception) {
            m_thrown = ScriptConversion::text(m_script.context(), exception).value_or(u"?"_qs);
        });
    }

    QVariant converted(const QString &source)
    {
        return ScriptConversion::toVariant(m_script.context(), m_script.evaluate(source));
    }

    ScriptContext m_script{u"conversion test"_qs};
    QString m_thrown;
};

TEST_F(ScriptConversionTest, objectsBecomeMapsArraysListsNumbersDoubles)
{
    // The parentheses make this an object literal and not a block. The function and the undefined
    // member are left out of the map, whereas null keeps its place in the list as an invalid
    // variant, so later indexes don't shift.
    const QVariant value = converted(u"({ a: [1, true, \"x\", null], b: { c: 2.5 }, f: function () {}, u: undefined })"_qs);
    const QVariantMap map = value.toMap();
    EXPECT_EQ(map.keys(), QStringList({u"a"_qs, u"b"_qs}));
    const QVariantList list = map.value(u"a"_qs).toList();
    ASSERT_EQ(list.size(), 4);
    EXPECT_EQ(list[0].typeId(), QMetaType::Double);
    EXPECT_EQ(list[1], QVariant(true));
    EXPECT_EQ(list[2], QVariant(u"x"_qs));
    EXPECT_FALSE(list[3].isValid());
    EXPECT_EQ(map.value(u"b"_qs).toMap().value(u"c"_qs), QVariant(2.5));
}

TEST_F(ScriptConversionTest, cyclesAndDeepNestingAreCut)
{
    // The list is its own first element. That inner reference becomes an invalid variant, and the
    // 1 after it is still read.
    const QVariantList cyclic = converted(u"var a = []; a.push(a); a.push(1); a"_qs).toList();
    ASSERT_EQ(cyclic.size(), 2);
    EXPECT_FALSE(cyclic[0].isValid());
    EXPECT_EQ(cyclic[1], QVariant(1.0));

    // Built by a loop and not by nested brackets, which keeps the script parser out of it. The
    // unwrapping below is a loop too and stops at the first value that is no list or is empty.
    QVariant deep = converted(u"var d = []; for (var i = 0; i < 100000; i++) d = [d]; d"_qs);
    int depth = 0;
    while (deep.typeId() == QMetaType::QVariantList && !deep.toList().isEmpty()) {
        deep = deep.toList().first();
        ++depth;
    }
    EXPECT_EQ(depth, ScriptConversion::deepestNesting);
}

TEST_F(ScriptConversionTest, throwingGettersAndProxiesReadAsAbsent)
{
    const QVariantMap map = converted(u"({ get bad() { throw new Error(\"no\"); }, good: 1 })"_qs).toMap();
    EXPECT_EQ(map.keys(), QStringList({u"good"_qs}));
    // Here listing the keys fails; in the next line the keys can be listed but reading the value
    // throws. Both end in an empty map.
    EXPECT_EQ(converted(u"new Proxy({}, { ownKeys() { throw new Error(\"keys\"); } })"_qs).toMap(), QVariantMap());
    EXPECT_EQ(converted(u"new Proxy({ a: 1 }, { get() { throw new Error(\"get\"); } })"_qs).toMap(), QVariantMap());
    // Nothing the reads threw is left behind for the next call.
    EXPECT_TRUE(m_script.evaluate(u"1"_qs));
}

TEST_F(ScriptConversionTest, listsReadAtMostTheirBoundWhateverTheirLength)
{
    // The length is read as a signed 32-bit integer: 2^32 - 1 reads as -1, no elements.
    JSValueRef huge = m_script.evaluate(u"var h = [\"a\", 2, \"b\"]; h.length = 2147483647; h"_qs);
    EXPECT_EQ(ScriptConversion::strings(m_script.context(), huge), QStringList({u"a"_qs, u"b"_qs}));
    JSValueRef wrapped = m_script.evaluate(u"h.length = 4294967295; h"_qs);
    EXPECT_EQ(ScriptConversion::strings(m_script.context(), wrapped), QStringList());
    JSValueRef big = m_script.evaluate(u"var b = []; b.length = 1e9; b"_qs);
    // Unlike strings(), this conversion counts holes as elements, so the list is filled up to the
    // bound and cut there.
    EXPECT_EQ(ScriptConversion::toVariant(m_script.context(), big).toList().size(), ScriptConversion::longestList);
    EXPECT_EQ(ScriptConversion::strings(m_script.context(), m_script.evaluate(u"\"tab\""_qs)), QStringList());
}

TEST_F(ScriptConversionTest, variantsRoundTrip)
{
    const QVariantMap map{{u"list"_qs, QVariantList{1, u"two"_qs, true, QVariant()}}, {u"n"_qs, 3.5}};
    JSValueRef value = ScriptConversion::fromVariant(m_script.context(), map);
    // Made a global so that the script's own JSON.stringify can judge the result; the invalid
    // variant has to arrive as null.
    m_script.defineGlobal("given", value);
    EXPECT_EQ(converted(u"JSON.stringify(given)"_qs), QVariant(u"{\"list\":[1,\"two\",true,null],\"n\":3.5}"_qs));
}

TEST_F(ScriptConversionTest, exceptionsOfEvaluateAndCallReachTheSink)
{
    // A throw shows twice: as a null result to the caller and as a call to the sink.
    EXPECT_EQ(m_script.evaluate(u"throw new TypeError(\"bad\")"_qs), nullptr);
    EXPECT_EQ(m_thrown, u"TypeError: bad"_qs);
    JSObjectRef thrower = ScriptConversion::object(m_script.context(), m_script.evaluate(u"(function () { throw 5; })"_qs));
    EXPECT_EQ(m_script.call(thrower, nullptr, {}), nullptr);
    EXPECT_EQ(m_thrown, u"5"_qs);
    EXPECT_EQ(ScriptContext::of(m_script.context()), &m_script);
}

TEST_F(ScriptConversionTest, promisesSettleWithPlainStrings)
{
    m_script.defineGlobal("rejected", ScriptPromise::rejected(m_script.context(), u"nope"_qs));
    // The handler runs as a job once this evaluate() is done, so the result is read in a separate
    // one. The typeof shows that the reason is a plain string and not an Error object.
    m_script.evaluate(u"var reason; rejected.catch(function (r) { reason = typeof r + \":\" + r; });"_qs);
    EXPECT_EQ(converted(u"reason"_qs), QVariant(u"string:nope"_qs));
}

TEST_F(ScriptConversionTest, protectedValuesAreCounted)
{
    // Measured as a difference, as other protected values may be alive in the process.
    const long before = ScriptProtectedValue::liveCount();
    {
        ScriptProtectedValue kept(m_script.context(), m_script.evaluate(u"({})"_qs));
        // A move hands over the protection: the count goes up by one, not two, and the source is
        // left empty.
        ScriptProtectedValue moved = std::move(kept);
        EXPECT_EQ(ScriptProtectedValue::liveCount(), before + 1);
        EXPECT_FALSE(kept);
        EXPECT_TRUE(moved);
    }
    EXPECT_EQ(ScriptProtectedValue::liveCount(), before);
}

} // namespace
