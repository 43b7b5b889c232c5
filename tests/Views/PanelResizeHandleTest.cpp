/*
 * Drives the resize handles with synthetic mouse events and checks the widths and travels they
 * report. Positions are given in global coordinates, and each step of a drag is measured from its
 * press, not from the step before. The side panel handle reads and writes its width through two
 * callbacks, while the plain handle reports bare travel and the end of a drag.
 */
#include "Views/PanelResizeHandle.h"
#include "Views/SidePanelResizeHandle.h"

#include <QApplication>
#include <QMouseEvent>

#include <gtest/gtest.h>

namespace {

using Edge = PanelResizeHandle::Edge;

void send(QWidget &widget, QEvent::Type type, QPointF global, Qt::MouseButton button = Qt::LeftButton)
{
    // Qt reports the buttons held after the event, so a release of the only button carries none,
    // while a press and a move carry the left one.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
    QMouseEvent event(type, widget.mapFromGlobal(global), global, button, held, Qt::NoModifier);
    QApplication::sendEvent(&widget, &event);
}

TEST(SidePanelResizeHandleTest, DragsWidenAwayFromThePanelWithinItsRange)
{
    // On a trailing edge travel adds to the width, on a leading edge it subtracts: 320 - (-100) =
    // 420. The sum is then held to the range: 258 + 400 = 658 becomes 600, 258 - 100 = 158 becomes
    // 200, and 320 - 500 = -180 becomes 220.
    const struct {
        double start;
        double travel;
        Edge edge;
        SidePanelResizeHandle::Range range;
        double width;
    } rows[] = {
        {258, 50, Edge::trailing, SidePanelResizeHandle::sidebarRange, 308},
        {258, 400, Edge::trailing, SidePanelResizeHandle::sidebarRange, 600},
        {258, -100, Edge::trailing, SidePanelResizeHandle::sidebarRange, 200},
        {320, -100, Edge::leading, SidePanelResizeHandle::rightDockRange, 420},
        {320, 500, Edge::leading, SidePanelResizeHandle::rightDockRange, 220},
    };
    for (const auto &row : rows)
        EXPECT_EQ(SidePanelResizeHandle::widthAfterDrag(row.start, row.travel, row.edge, row.range), row.width)
            << row.start << " " << row.travel;
}

TEST(SidePanelResizeHandleTest, EveryStepMeasuresFromWhereTheDragBegan)
{
    double width = 258;
    QList<double> written;
    SidePanelResizeHandle handle(Edge::trailing, SidePanelResizeHandle::sidebarRange, [&] { return width; },
                                 [&](double value) {
                                     width = value;
                                     written << value;
                                 });
    handle.resize(7, 300);
    EXPECT_EQ(handle.width(), SidePanelResizeHandle::thickness);

    send(handle, QEvent::MouseMove, {500, 100});
    send(handle, QEvent::MouseButtonRelease, {500, 100});
    EXPECT_TRUE(written.isEmpty()) << "no drag without a press on the handle";

    // The drag starts at x 100 with a width of 258, so the moves travel 30, 50 and 40 and write
    // 288, 308 and 298. The last step ignores the 999, and the vertical movement counts for
    // nothing.
    send(handle, QEvent::MouseButtonPress, {100, 100});
    send(handle, QEvent::MouseMove, {130, 100});
    send(handle, QEvent::MouseMove, {150, 120});
    width = 999; // set elsewhere mid-drag: the next step overwrites it
    send(handle, QEvent::MouseMove, {140, 90});
    EXPECT_EQ(written, (QList<double>{288, 308, 298}));
    send(handle, QEvent::MouseButtonRelease, {140, 90});

    // A new drag starts from the width as it is now.
    send(handle, QEvent::MouseButtonPress, {0, 0});
    send(handle, QEvent::MouseMove, {-500, 0});
    EXPECT_EQ(written.last(), 200);
}

TEST(PanelResizeHandleTest, DraggingAVerticalHandleUpReportsPositiveTravel)
{
    PanelResizeHandle handle(PanelResizeHandle::Axis::vertical);
    handle.resize(300, 7);
    QList<double> travels;
    int ended = 0;
    handle.onDrag = [&](double travel) { travels << travel; };
    handle.onEnd = [&] { ++ended; };
    // Travel is the press's y minus the current y: 400 - 360 = 40 upwards, then 400 - 420 = -20
    // downwards. The sideways move from 50 to 80 has no effect.
    send(handle, QEvent::MouseButtonPress, {50, 400});
    send(handle, QEvent::MouseMove, {80, 360});
    send(handle, QEvent::MouseMove, {80, 420});
    send(handle, QEvent::MouseButtonRelease, {80, 420});
    // The drag is already over, so this second release must not call onEnd again.
    send(handle, QEvent::MouseButtonRelease, {80, 420});
    EXPECT_EQ(travels, (QList<double>{40, -20}));
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(handle.cursor().shape(), Qt::SplitVCursor);
}

} // namespace
