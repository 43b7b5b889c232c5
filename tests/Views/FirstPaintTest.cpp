/*
 * Checks when FirstPaint::watch lets its work run: after a paint of the window that the caller's
 * condition accepts, or after a time limit when no paint comes. An application-wide event filter
 * counts the window's paints, so a test can show that painting did take place while the work was
 * still held back. Posted events are drained before the count of runs is read, so that a run
 * already queued is not missed.
 */
#include "Views/FirstPaint.h"

#include "support/EventWaits.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Counts the paints of every widget in one window, children included.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(const QWidget &window) : m_window(&window) { qApp->installEventFilter(this); }
    ~PaintCounter() override { qApp->removeEventFilter(this); }

    int paints = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter sees the events of every object in the application, including ones that are
        // no widgets, so the cast can give null.
        const auto *widget = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::Paint && widget && widget->window() == m_window)
            ++paints;
        // Returning true here would swallow the event and keep the widget from painting.
        return false;
    }

private:
    const QWidget *m_window;
};

TEST(FirstPaintTest, WorkWaitsForAPaintThatCountsAndRunsOnce)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("text")));
    bool counts = false;
    int ran = 0;
    FirstPaint::watch(window, [&ran] { ++ran; }, [&counts] { return counts; });
    PaintCounter painted(window);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ASSERT_TRUE(QTest::qWaitFor([&painted] { return painted.paints > 0; }, EventWaits::deadlineMs));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(ran, 0) << "no paint counted yet";

    counts = true;
    window.update();
    EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran == 1; }, EventWaits::deadlineMs));
    // The count is taken before update(), so only a further paint ends the wait. The condition
    // still holds then, which would expose a second run.
    const int paintsBefore = painted.paints;
    window.update();
    ASSERT_TRUE(QTest::qWaitFor([&] { return painted.paints > paintsBefore; }, EventWaits::deadlineMs));
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(ran, 1);
}

TEST(FirstPaintTest, AWindowThatNeverPaintsHoldsTheWorkBackOnlyUntilTheLatestTime)
{
    int ran = 0;
    {
        QWidget hidden;
        // This window is never shown, so only the limit of 20 ms can start the work.
        FirstPaint::watch(hidden, [&ran] { ++ran; }, {}, 20);
        EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran == 1; }, EventWaits::deadlineMs));
    }
    {
        QWidget closed;
        FirstPaint::watch(closed, [&ran] { ++ran; });
    }
    // The count is still 1 from the first block, so work run for the destroyed window would make
    // it 2.
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(ran, 1) << "the work goes with its window";
}

} // namespace
