#include "Core/Plugins/RepositoryReadCache.h"

#include "Platform/NotificationHub.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <future>

namespace {

TEST(RepositoryReadCacheTest, aSlowReadAnswersItsLastAnswerAndAsksForARedrawWhenItLands)
{
    RepositoryReadCache reads;
    QSignalSpy redraws(&NotificationHub::shared(), &NotificationHub::pluginPanelsNeedRefresh);
    // Its own answer within the frame, else the same answer once it lands.
    reads.answer(u"log"_qs, [] { return QVariant(1); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reads.isReading(); }));
    redraws.clear();

    // Held until released, so it outlasts the frame whatever the machine's speed.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    const auto slow = [released] {
        released.wait();
        return QVariant(2);
    };
    EXPECT_EQ(reads.answer(u"log"_qs, slow), QVariant(1));
    // The same read still running is waited for again, not started twice.
    EXPECT_EQ(reads.answer(u"log"_qs, [] { return QVariant(3); }), QVariant(1));
    EXPECT_EQ(reads.answer(u"head"_qs, [released] { released.wait(); return QVariant(u"main"_qs); }), QVariant());
    release.set_value();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reads.isReading(); }));
    EXPECT_EQ(redraws.count(), 2);
    EXPECT_EQ(reads.answer(u"log"_qs, [] { return QVariant(2); }), QVariant(2));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !reads.isReading(); }));
    EXPECT_EQ(redraws.count(), 2);
}

} // namespace
