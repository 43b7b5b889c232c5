/*
 * Checks that a queue runs its work one piece at a time on a worker thread, in order, and how
 * callers wait for it or get back to the main thread. Work captures the test's locals by
 * reference, so a test has to drain, sync with or destroy the queue, or see the work done, before
 * those locals go. Destruction treats the two kinds of work differently: what is queued for now
 * still runs, what isn't due yet is dropped. Work posted to the main thread needs its event loop,
 * which runs here only inside qWaitFor.
 */
#include "Platform/MainThread.h"
#include "Platform/SerialQueue.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <pthread.h>

namespace {

using namespace std::chrono_literals;

TEST(SerialQueueTest, RunsWorkInTheOrderGiven)
{
    SerialQueue queue(QStringLiteral("com.halvenor.test-order"));
    // Needs no lock: only the worker appends, and this thread reads after the queue is drained.
    std::vector<int> seen;
    for (int index = 0; index < 1000; ++index)
        queue.async([&seen, index] { seen.push_back(index); });
    queue.waitUntilDrained();

    ASSERT_EQ(seen.size(), 1000u);
    for (int index = 0; index < 1000; ++index)
        EXPECT_EQ(seen[std::size_t(index)], index);
}

TEST(SerialQueueTest, SyncRunsOnTheWorkerAfterEarlierWorkAndReturnsItsResult)
{
    SerialQueue queue(QStringLiteral("com.halvenor.test-sync"));
    int earlier = 0;
    // The pause makes it likely that sync() is called while this is unfinished. Returning too
    // early would give 0 + 41 and not 42.
    queue.async([&earlier] {
        std::this_thread::sleep_for(20ms);
        earlier = 1;
    });

    const auto [result, onWorker] = queue.sync([&] { return std::pair(earlier + 41, queue.isCurrent()); });

    EXPECT_EQ(result, 42);
    EXPECT_TRUE(onWorker);
    EXPECT_FALSE(queue.isCurrent());
}

TEST(SerialQueueTest, SyncWithoutAResultWaitsForTheWork)
{
    SerialQueue queue(QStringLiteral("com.halvenor.test-sync-void"));
    bool ran = false;
    queue.sync([&ran] { ran = true; });
    EXPECT_TRUE(ran);
}

TEST(SerialQueueTest, SyncFromTheWorkerRunsInPlace)
{
    SerialQueue queue(QStringLiteral("com.halvenor.test-reentrant"));

    // The inner call is made on the worker itself. Queued like any other, it would wait for the
    // very work that is waiting for it; run in place, it gives 7 + 1.
    const int result = queue.sync([&queue] { return queue.sync([] { return 7; }) + 1; });

    EXPECT_EQ(result, 8);
}

TEST(SerialQueueTest, WaitUntilDrainedWaitsForWorkQueuedByWork)
{
    SerialQueue queue(QStringLiteral("com.halvenor.test-drain"));
    std::atomic<int> finished = 0;
    // The second piece is queued while the first is running, so it doesn't exist yet when the wait
    // begins. A wait for just the work known at that time would see 1.
    queue.async([&] {
        std::this_thread::sleep_for(30ms);
        ++finished;
        queue.async([&] {
            std::this_thread::sleep_for(30ms);
            ++finished;
        });
    });

    queue.waitUntilDrained();

    EXPECT_EQ(finished.load(), 2);
}

TEST(SerialQueueTest, DestructionRunsWhatIsStillQueued)
{
    std::atomic<int> finished = 0;
    {
        // The block ends the queue's life before the check; the counter stands outside because the
        // work still running in the destructor uses it.
        SerialQueue queue(QStringLiteral("com.halvenor.test-destroy"));
        for (int index = 0; index < 10; ++index)
            queue.async([&finished] {
                std::this_thread::sleep_for(2ms);
                ++finished;
            });
    }
    EXPECT_EQ(finished.load(), 10);
}

TEST(SerialQueueTest, KeepsItsLabelAndNamesItsThreadAfterIt)
{
    const auto threadName = [] {
        // Linux limits a thread name to 15 characters and a terminator. The thread drops the
        // label's "com.halvenor." part, and "editor-context-server" is cut to "editor-context-",
        // exactly 15; label() keeps the full text.
        char name[16] = {};
        ::pthread_getname_np(::pthread_self(), name, sizeof name);
        return std::string(name);
    };
    SerialQueue queue(QStringLiteral("com.halvenor.folder-watch"));
    SerialQueue longer(QStringLiteral("com.halvenor.editor-context-server"));

    EXPECT_EQ(queue.label(), QStringLiteral("com.halvenor.folder-watch"));
    EXPECT_EQ(queue.sync(threadName), "folder-watch");
    EXPECT_EQ(longer.label(), QStringLiteral("com.halvenor.editor-context-server"));
    EXPECT_EQ(longer.sync(threadName), "editor-context-");
}

TEST(SerialQueueTest, CurrentNamesTheQueueOfTheCallingWorker)
{
    SerialQueue queue(QStringLiteral("com.halvenor.test-current"));
    // The test's own thread belongs to no queue.
    EXPECT_EQ(SerialQueue::current(), nullptr);
    EXPECT_EQ(queue.sync([] { return SerialQueue::current(); }), &queue);
}

TEST(SerialQueueTest, WorkPostedFromTheWorkerArrivesOnTheMainThread)
{
    SerialQueue queue(QStringLiteral("com.halvenor.test-main"));
    std::vector<int> order;
    bool onMainThread = false;
    bool done = false;

    queue.async([&] {
        // Two posts from one piece of work, to show that their order is kept.
        MainThread::post([&] { order.push_back(1); });
        MainThread::post([&] {
            order.push_back(2);
            onMainThread = MainThread::isCurrent()
                && QThread::currentThread() == QCoreApplication::instance()->thread();
            done = true;
        });
    });
    queue.waitUntilDrained();
    // Draining the queue proves that both posts were made, yet neither can have run, as this
    // thread hasn't been in its event loop since.
    EXPECT_FALSE(done) << "posted work runs in the event loop, not at once";

    // Runs the event loop until the flag is set; the 30 seconds are a ceiling for slow machines
    // and not a delay.
    ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 30'000));
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_TRUE(MainThread::isCurrent());
    EXPECT_FALSE(queue.sync([] { return MainThread::isCurrent(); }));
}

TEST(SerialQueueTest, PostAfterWaitsAtLeastTheDelay)
{
    SerialQueue queue(QStringLiteral("com.halvenor.test-later"));
    QElapsedTimer clock;
    clock.start();
    // -1 means not run yet, which the wait below tests for. The clock starts before the work is
    // queued, so the time measured can't come out shorter than the delay.
    qint64 ranAfter = -1;
    bool onMainThread = false;

    queue.async([&] {
        MainThread::postAfter(80, [&] {
            ranAfter = clock.elapsed();
            onMainThread = MainThread::isCurrent();
        });
    });

    ASSERT_TRUE(QTest::qWaitFor([&ranAfter] { return ranAfter >= 0; }, 30'000));
    EXPECT_GE(ranAfter, 80);
    EXPECT_TRUE(onMainThread);
}

TEST(SerialQueueTest, DelayedWorkRunsInDueOrderUnlessCancelled)
{
    SerialQueue queue(QStringLiteral("com.halvenor.test-delayed"));
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> last = false;
    const auto note = [&](int index) {
        std::lock_guard lock(mutex);
        order.push_back(index);
    };
    // Taken before the delay is requested, so a correct run measures at least 200 ms.
    const auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration lateRanAfter{};
    queue.asyncAfter(200ms, [&] {
        lateRanAfter = std::chrono::steady_clock::now() - start;
        note(3);
        last = true;
    });
    // Due well before the last piece, so if the cancel had no effect, 99 would be in the list by
    // the time it is checked.
    const SerialQueue::Delayed cancelled = queue.asyncAfter(100ms, [&] { note(99); });
    // Given later and due sooner: runs first, without waiting for the earlier-given delay.
    queue.asyncAfter(20ms, [&] { note(2); });
    queue.async([&] { note(1); });
    queue.cancel(cancelled);
    ASSERT_TRUE(QTest::qWaitFor([&] { return last.load(); }, 30'000));
    // The flag is set from inside the last piece of work; draining makes sure that piece has ended
    // before the list is read without the lock.
    queue.waitUntilDrained();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
    EXPECT_GE(lateRanAfter, 200ms);
}

TEST(SerialQueueTest, DelayedWorkNotYetDueIsDroppedWithTheQueue)
{
    std::atomic<bool> ran = false;
    {
        SerialQueue queue(QStringLiteral("com.halvenor.test-dropped"));
        // An hour away, so a destructor that waited for delayed work would hang the test.
        queue.asyncAfter(std::chrono::hours(1), [&] { ran = true; });
    }
    EXPECT_FALSE(ran);
}

} // namespace
