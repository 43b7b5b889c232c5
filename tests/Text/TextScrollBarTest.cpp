/*
 * Shows a scroll bar in a window and changes its range and value step by step, counting the paint
 * events that follow: none while the slider stays where it was, some when the drawing has to
 * differ. The rows share one bar, each starting from what the row before left, so their order
 * matters.
 */
#include "Text/TextScrollBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Counts the paint events of the object it watches.
class PaintCounter : public QObject {
public:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        // False lets the event go on to the bar, which still paints.
        return false;
    }
    int paints = 0;
};

TEST(TextScrollBarTest, RepaintsOnlyWhenWhatItDrawsMoves)
{
    TextScrollBar bar(Qt::Vertical);
    // A range so long that a line more or less moves the slider by far less than a pixel.
    bar.setRange(0, 1'000'000'000);
    bar.setPageStep(400);
    bar.setValue(500'001'234);
    bar.resize(16, 400);
    bar.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    QCoreApplication::processEvents();
    PaintCounter counter;
    bar.installEventFilter(&counter);
    const auto paintsAfter = [&](const std::function<void()> &change) {
        counter.paints = 0;
        change();
        // A widget's update() only queues a repaint, so the count is complete once the waiting
        // events have run.
        QCoreApplication::processEvents();
        return counter.paints;
    };

    const struct {
        const char *change;
        std::function<void()> apply;
        bool repaints;
    } rows[] = {
        {"a line more, the slider where it was", [&] { bar.setMaximum(bar.maximum() + 17); }, false},
        {"a line further, the slider where it was", [&] { bar.setValue(bar.value() + 17); }, false},
        {"twice the text", [&] { bar.setMaximum(2'000'000'000); }, true},
        {"scrolled to the top", [&] { bar.setValue(0); }, true},
        {"one pixel down from the top: an end left", [&] { bar.setValue(1); }, true},
    };
    for (const auto &row : rows)
        EXPECT_EQ(paintsAfter(row.apply) > 0, row.repaints) << row.change;
}

} // namespace
