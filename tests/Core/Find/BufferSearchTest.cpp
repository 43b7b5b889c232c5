/*
 * Drives a background search over a TextStorage and checks when its reports arrive and what ends
 * it. The work runs beside the test and posts closures, which take effect when the test turns its
 * event loop; the gap between posting and delivery is what the tests use. HeldRun keeps a run
 * alive until told otherwise, and Stops records why runs were ended and how often one was asked to
 * resume. A new run, a cancel, an edit or the loss of the owner must each drop reports that are
 * still queued.
 */
#include "Core/Find/BufferSearch.h"

#include "Text/TextStorage.h"
#include "support/EventWaits.h"

#include <QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// A run that reports the text it sees, then holds on until it is cancelled (or told to end),
// so that the test decides what happens while it runs.
class HeldRun {
public:
    // The closures keep a bare pointer to this object, so it has to outlive the run and its
    // undelivered reports.
    BufferSearch::Work work()
    {
        return [this](BufferSearch::Run &run) {
            // The text is copied when the report is posted, so delivered shows what the run saw
            // and not what the storage holds at delivery.
            run.post([this, seen = run.text().toString()] { delivered.append(seen); });
            // Set after the post, so whoever sees the flag knows that the report is already
            // queued.
            posted.store(true);
            while (!run.isCancelled() && !release.load())
                std::this_thread::yield();
            // Reached after a cancel too. A stopped run therefore still tries to finish, and
            // finished staying false shows that this last report was dropped.
            run.finish([this] { finished = true; });
        };
    }

    // Without turning the event loop, so that what the run posted is still on its way.
    bool waitUntilPosted() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(EventWaits::deadlineMs);
        while (!posted.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        return posted.load();
    }

    // The two flags are atomic because the run and the test use them at the same time. The list
    // and finished below need no lock, as they change only in delivered reports.
    std::atomic<bool> posted{false};
    std::atomic<bool> release{false};
    QStringList delivered;
    bool finished = false;
};

struct Stops {
    QList<BufferSearch::Stop> reasons;
    int resumed = 0;

    // Leaving resumeAfterEdits unset is what makes a search that does not resume; the stop reason
    // is recorded in both cases.
    BufferSearch::Handlers handlers(bool resumes)
    {
        BufferSearch::Handlers handlers;
        handlers.stopped = [this](BufferSearch::Stop why) { reasons.append(why); };
        if (resumes)
            handlers.resumeAfterEdits = [this] { ++resumed; };
        return handlers;
    }
};

TEST(BufferSearch, ReportsComeInOrderAndTheLastEndsTheRun)
{
    TextStorage storage(u"some text"_qs);
    QObject owner;
    BufferSearch search;
    HeldRun held;
    Stops stops;
    search.start(storage, owner, held.work(), stops.handlers(false));
    EXPECT_TRUE(search.isRunning());
    ASSERT_TRUE(held.waitUntilPosted());
    // Waiting this way turns the event loop, which lets the queued report through.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !held.delivered.isEmpty(); }, EventWaits::deadlineMs));
    EXPECT_EQ(held.delivered, QStringList{u"some text"_qs}) << "a report arrives while the run goes on";
    EXPECT_TRUE(search.isRunning());
    held.release.store(true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return held.finished; }, EventWaits::deadlineMs));
    EXPECT_FALSE(search.isRunning());
    EXPECT_TRUE(stops.reasons.isEmpty()) << "a run that ends is not stopped";
}

enum class RunEnd { newRun, cancel, edit, ownerGone };

// A reason has to be given for each case, since the test dereferences it without a check.
struct StaleCase {
    RunEnd by;
    std::optional<BufferSearch::Stop> reason;
};

// Whatever ends a run early, what it posted before is dropped, and it reads the text no more
// once the call that ended it returns.
TEST(BufferSearch, AStoppedRunDeliversNothingMore)
{
    const StaleCase cases[] = {
        {RunEnd::newRun, BufferSearch::Stop::replaced},
        {RunEnd::cancel, BufferSearch::Stop::replaced},
        {RunEnd::edit, BufferSearch::Stop::edited},
        {RunEnd::ownerGone, BufferSearch::Stop::textGone},
    };
    for (const StaleCase &testCase : cases) {
        SCOPED_TRACE(int(testCase.by));
        TextStorage storage(u"before"_qs);
        auto owner = std::make_unique<QObject>();
        BufferSearch search;
        HeldRun stale;
        Stops stops;
        search.start(storage, *owner, stale.work(), stops.handlers(false));
        // The event loop has not turned yet, so the report of "before" is still queued when the
        // switch below ends the run.
        ASSERT_TRUE(stale.waitUntilPosted());
        // Declared ahead of the switch so that it lives until the new run has been seen to finish.
        HeldRun next;
        switch (testCase.by) {
        case RunEnd::newRun:
            search.start(storage, *owner, next.work());
            break;
        case RunEnd::cancel:
            search.cancel();
            break;
        case RunEnd::edit:
            ASSERT_TRUE(storage.replaceCharacters({0, 6}, u"after"_qs));
            break;
        case RunEnd::ownerGone:
            // The storage is still there; losing the owner alone counts as the text being gone.
            owner.reset();
            break;
        }
        // Checked before any event is processed, so the stopped handler must have been called
        // within the ending call itself.
        EXPECT_EQ(stops.reasons, QList<BufferSearch::Stop>{*testCase.reason});
        // Gives stale reports their chance to arrive; without it the two checks below would pass
        // trivially.
        ASSERT_TRUE(EventWaits::drainPostedEvents());
        EXPECT_TRUE(stale.delivered.isEmpty());
        EXPECT_FALSE(stale.finished);
        if (testCase.by == RunEnd::newRun) {
            ASSERT_TRUE(next.waitUntilPosted());
            ASSERT_TRUE(QTest::qWaitFor([&] { return !next.delivered.isEmpty(); }, EventWaits::deadlineMs));
            // The replacement run has to deliver its own report, and it sees the unchanged text.
            EXPECT_EQ(next.delivered, QStringList{u"before"_qs});
            next.release.store(true);
            ASSERT_TRUE(QTest::qWaitFor([&] { return next.finished; }, EventWaits::deadlineMs));
        } else {
            EXPECT_FALSE(search.isRunning());
        }
    }
}

// A search that asks to resume waits until the edits pause, however many come, then once.
TEST(BufferSearch, AnEditPutsAResumingSearchOffUntilTheTypingSettles)
{
    TextStorage storage(u"abc"_qs);
    QObject owner;
    BufferSearch search;
    HeldRun held;
    Stops stops;
    search.start(storage, owner, held.work(), stops.handlers(true));
    ASSERT_TRUE(held.waitUntilPosted());
    ASSERT_TRUE(storage.replaceCharacters({0, 0}, u"x"_qs));
    EXPECT_EQ(stops.reasons, QList<BufferSearch::Stop>{BufferSearch::Stop::edited});
    // This edit finds no run to stop, so it adds no second reason; the check on the size of
    // reasons below relies on that.
    ASSERT_TRUE(storage.replaceCharacters({0, 0}, u"y"_qs));
    // Resuming must wait for the event loop and never happen inside the edit.
    EXPECT_EQ(stops.resumed, 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return stops.resumed > 0; }, EventWaits::deadlineMs));
    EXPECT_EQ(stops.resumed, 1);
    EXPECT_EQ(stops.reasons.size(), 1);

    // Cancelling forgets a resumption still to come.
    HeldRun again;
    search.start(storage, owner, again.work(), stops.handlers(true));
    ASSERT_TRUE(again.waitUntilPosted());
    // Stops the run and leaves a resumption pending, which is the state that cancel has to clear.
    ASSERT_TRUE(storage.replaceCharacters({0, 0}, u"z"_qs));
    search.cancel();
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    // Twice the settling time, so a resumption that had survived would have fired by now; the 1
    // still expected comes from the first half of the test.
    QTest::qWait(BufferSearch::settleDelay * 2);
    EXPECT_EQ(stops.resumed, 1);
}

} // namespace
