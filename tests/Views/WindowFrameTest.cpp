/*
 * Checks that a window's saved frame survives being written as text, and that applying it respects
 * the screens and the window's own minimum size. The expected places are worked out from the
 * primary screen, so they hold for whatever screen the tests run on.
 */
#include "Views/WindowFrame.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(WindowFrameTest, OnlyEightWholeNumbersWithASizeReadBack)
{
    // The text holds x, y, width and height of the window, then the same four for its screen. The
    // place may be negative, but a width of 0, a height of -1 or a fraction such as 1.5 makes the
    // whole text unreadable.
    const WindowFrame frame{QRect(-20, 30, 900, 700), QRect(0, 0, 1920, 1080)};
    EXPECT_EQ(frame.toString(), QStringLiteral("-20 30 900 700 0 0 1920 1080"));
    EXPECT_EQ(WindowFrame::fromString(frame.toString()), frame);
    for (const char *text : {"", "1 2 3 4", "1 2 3 4 5 6 7 8 9", "a b c d e f g h", "0 0 0 700 0 0 1 1", "0 0 900 -1 0 0 1 1",
                             "0 0 1.5 700 0 0 1 1"})
        EXPECT_EQ(WindowFrame::fromString(QString::fromLatin1(text)), std::nullopt) << text;
}

TEST(WindowFrameTest, AWindowComesBackOnAScreenAndNoSmallerThanItMayBe)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    QWidget window;
    window.setMinimumSize(300, 200);

    WindowFrame{QRect(screen.topLeft() + QPoint(10, 20), QSize(400, 300)), screen}.applyTo(window);
    EXPECT_EQ(window.geometry(), QRect(screen.topLeft() + QPoint(10, 20), QSize(400, 300)));

    // Off every screen: the size comes back, the place does not.
    WindowFrame{QRect(screen.right() + 500, 0, 500, 350), screen}.applyTo(window);
    EXPECT_EQ(window.size(), QSize(500, 350));
    // The place is still the one set by the first applyTo(), so the order of these calls matters.
    EXPECT_EQ(window.pos(), screen.topLeft() + QPoint(10, 20));

    // Both limits at once: a width of 50 grows to the minimum of 300, and a height of 5000 shrinks
    // to the screen's.
    WindowFrame{QRect(screen.topLeft(), QSize(50, 5000)), screen}.applyTo(window);
    EXPECT_EQ(window.size(), QSize(300, screen.height()));
}

} // namespace
