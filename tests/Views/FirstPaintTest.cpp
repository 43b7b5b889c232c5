#include "Views/FirstPaint.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(FirstPaintTest, WorkWaitsForAPaintThatCountsAndRunsOnce)
{
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("text")));
    bool counts = false;
    int ran = 0;
    FirstPaint::watch(window, [&ran] { ++ran; }, [&counts] { return counts; });
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    EXPECT_EQ(ran, 0) << "no paint counted yet";

    counts = true;
    window.update();
    EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran == 1; }, 2000));
    window.update();
    QTest::qWait(50);
    EXPECT_EQ(ran, 1);
}

TEST(FirstPaintTest, AWindowThatNeverPaintsHoldsTheWorkBackOnlyUntilTheLatestTime)
{
    int ran = 0;
    {
        QWidget hidden;
        FirstPaint::watch(hidden, [&ran] { ++ran; }, {}, 20);
        EXPECT_TRUE(QTest::qWaitFor([&ran] { return ran == 1; }, 2000));
    }
    {
        QWidget closed;
        FirstPaint::watch(closed, [&ran] { ++ran; });
    }
    QTest::qWait(50);
    EXPECT_EQ(ran, 1) << "the work goes with its window";
}

} // namespace
