// Drawing a terminal on the GPU: a surface that cannot make its OpenGL context leaves the view
// drawing in software and says why; one that can draws the same cells.

#include "Terminal/TerminalSurface.h"
#include "Terminal/TerminalView.h"
#include "Terminal/TerminalViewEmulator.h"

#include "TerminalTestShell.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace TerminalTestShell;

namespace {

// The context check is static, so a replacement outlives the test that set it. TearDown puts an
// empty one back after each test, even a failed one; otherwise the refusal set in the first test
// would also answer checkContext() in the second.
class TerminalViewSurfaceTest : public ::testing::Test {
protected:
    void TearDown() override { TerminalSurface::setContextCheck({}); }
};

TEST_F(TerminalViewSurfaceTest, ASurfaceWithoutAContextKeepsSoftwareDrawingAndSaysWhy)
{
    TerminalSurface::setContextCheck([] { return std::expected<void, QString>(std::unexpected(QStringLiteral("no GL for this test"))); });
    TerminalViewEmulator emulator(options());
    emulator.view()->show();
    emulator.writeToScreen(QStringLiteral("still drawn"));
    emulator.redraw();
    const QImage before = emulator.view()->grab().toImage();

    // The failed switch must leave nothing half done: no surface among the view's children, the
    // flag still false, and the same pixels as in the image taken just before.
    const auto switched = emulator.setDrawsOnGpu(true);
    ASSERT_FALSE(switched);
    EXPECT_TRUE(switched.error().message.contains(QStringLiteral("no GL for this test"))) << switched.error().message.toStdString();
    EXPECT_FALSE(emulator.drawsOnGpu());
    EXPECT_TRUE(emulator.view()->findChildren<TerminalSurface *>().isEmpty());
    EXPECT_EQ(emulator.view()->grab().toImage(), before) << "the cells are drawn as before";
    // Asking for software drawing when it is already in use counts as success.
    EXPECT_TRUE(emulator.setDrawsOnGpu(false));
}

TEST_F(TerminalViewSurfaceTest, TheSurfaceCoversTheCellsWhenAContextCanBeMade)
{
    TerminalViewEmulator emulator(options());
    EXPECT_FALSE(emulator.drawsOnGpu()) << "drawing starts in software";
    // Whether a context can be made depends on the machine, so the test takes one of two paths.
    // Without one it checks only that the switch fails with a reason, and returns before the
    // checks on the surface.
    if (const auto usable = TerminalSurface::checkContext(); !usable) {
        // This platform makes no context: the real check says why.
        const auto switched = emulator.setDrawsOnGpu(true);
        ASSERT_FALSE(switched);
        EXPECT_FALSE(switched.error().message.isEmpty());
        EXPECT_FALSE(emulator.drawsOnGpu());
        return;
    }
    TerminalView *view = emulator.terminalView();
    view->show();
    ASSERT_TRUE(emulator.setDrawsOnGpu(true));
    EXPECT_TRUE(emulator.drawsOnGpu());
    const QList<TerminalSurface *> surfaces = view->findChildren<TerminalSurface *>();
    ASSERT_EQ(surfaces.size(), 1);
    EXPECT_EQ(surfaces.first()->geometry().topLeft(), QPoint(0, 0));
    EXPECT_GE(surfaces.first()->width(), int(view->screen().columns() * view->cellSize().width()));
    EXPECT_TRUE(emulator.setDrawsOnGpu(false));
    EXPECT_FALSE(emulator.drawsOnGpu());
    // No event loop turns between switching off and this search, so the surface has to leave the
    // view's children at once, not by a deferred deletion.
    EXPECT_TRUE(view->findChildren<TerminalSurface *>().isEmpty());
}

} // namespace
