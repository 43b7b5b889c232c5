/*
 * Checks how several containers share one borrowed terminal widget: which of them parents it,
 * which counts as its owner, how it is sized and when a press on it activates the pane. The
 * fixture makes containers around the same widget in a shown window; each test then makes, resizes
 * and drops them in a chosen order and reads the widget's parent. No container deletes the widget,
 * so each test does.
 */
#include "Views/Terminal/TerminalPaneContainer.h"

#include "support/EventWaits.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

class TerminalPaneContainerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        window.resize(400, 300);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Each call wraps the same terminal in a further container. The caller owns it although the
    // window is its parent; deleted first, it takes itself off the window's children.
    std::unique_ptr<TerminalPaneContainer> container()
    {
        auto made = std::make_unique<TerminalPaneContainer>(terminal, [this] { ++activated; }, &window);
        made->setGeometry(0, 0, 300, 200);
        made->show();
        return made;
    }

    QWidget window;
    // This pointer owns nothing but turns null when the widget is deleted, which shows whether a
    // container deleted it.
    QPointer<QWidget> terminal = new QWidget;
    int activated = 0;
};

// The container made last holds the terminal; an older one never takes it back, and going
// away, it leaves the terminal where it is.
TEST_F(TerminalPaneContainerTest, TheNewestContainerWinsAndTheOlderChangesNothing)
{
    std::unique_ptr<TerminalPaneContainer> older = container();
    EXPECT_EQ(terminal->parentWidget(), older.get());
    std::unique_ptr<TerminalPaneContainer> newer = container();
    EXPECT_EQ(terminal->parentWidget(), newer.get());
    EXPECT_EQ(TerminalPaneContainer::owner(terminal), newer.get());

    // Neither a layout nor a direct claim may win the terminal back for the older container.
    older->resize(250, 150);
    older->claim(true);
    EXPECT_EQ(terminal->parentWidget(), newer.get());
    older.reset();
    EXPECT_EQ(terminal->parentWidget(), newer.get());
    EXPECT_EQ(TerminalPaneContainer::owner(terminal), newer.get());
    newer.reset();
    // Borrowed, never deleted.
    ASSERT_FALSE(terminal.isNull());
    EXPECT_EQ(terminal->parentWidget(), nullptr);
    delete terminal;
}

// When the owner goes while another container still shows the terminal, the other one adopts
// it at its next layout, without becoming its owner.
TEST_F(TerminalPaneContainerTest, AContainerAdoptsTheTerminalOnceItsOwnerWent)
{
    std::unique_ptr<TerminalPaneContainer> older = container();
    std::unique_ptr<TerminalPaneContainer> newer = container();
    newer.reset();
    EXPECT_EQ(TerminalPaneContainer::owner(terminal), nullptr);
    // The container is visible, so the resize lays it out at once, without a turn of the event
    // loop.
    older->resize(280, 180);
    EXPECT_EQ(terminal->parentWidget(), older.get());
    EXPECT_EQ(terminal->geometry(), older->rect());
    EXPECT_EQ(TerminalPaneContainer::owner(terminal), nullptr);
    older.reset();
    delete terminal;
}

TEST_F(TerminalPaneContainerTest, TheTerminalFollowsTheContainersSizeAndAFreedOneIsForgotten)
{
    std::unique_ptr<TerminalPaneContainer> shown = container();
    shown->resize(320, 240);
    EXPECT_EQ(terminal->geometry(), QRect(0, 0, 320, 240));
    delete terminal;
    // The widget is already gone here, so both calls must cope with a terminal that is null.
    shown->claim(true);
    shown->release();
    EXPECT_EQ(shown->terminal(), nullptr);
}

// Left and right presses activate the pane after the terminal had them; others do not.
TEST_F(TerminalPaneContainerTest, PressesActivateThePaneOnTheNextTurn)
{
    std::unique_ptr<TerminalPaneContainer> shown = container();
    // Added after the container was made: presses on later children must count too.
    auto *surface = new QWidget(terminal);
    surface->setGeometry(0, 0, 100, 100);
    const auto press = [](QWidget *target, Qt::MouseButton button, QEvent::Type type) {
        QMouseEvent event(type, QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), button, button, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    };
    press(terminal, Qt::LeftButton, QEvent::MouseButtonPress);
    // sendEvent returns only once the press was handled, so a count still at zero shows that the
    // activation waits for a later turn.
    EXPECT_EQ(activated, 0);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    EXPECT_EQ(activated, 1);
    press(surface, Qt::RightButton, QEvent::MouseButtonPress);
    press(terminal, Qt::LeftButton, QEvent::MouseButtonRelease);
    press(terminal, Qt::MiddleButton, QEvent::MouseButtonPress);
    ASSERT_TRUE(EventWaits::drainPostedEvents());
    // Only the right press adds to the count, and only once; the release and the middle press add
    // nothing.
    EXPECT_EQ(activated, 2);
    shown.reset();
    delete terminal;
}

} // namespace
