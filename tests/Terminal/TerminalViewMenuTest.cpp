// What a terminal view does for its context menu: its own commands (select all, copy, paste),
// right-clicks left to the menu or given to the child, and no cursor once the child ended.

#include "Terminal/TerminalView.h"
#include "Terminal/TerminalViewCommands.h"

#include "Platform/CommandRegistry.h"
#include "TerminalTestShell.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

using namespace TerminalTestShell;

namespace {

// Sends the view the events and commands a context menu depends on and checks the outcome in the
// selection, the clipboard, the event's accepted flag or the drawn image. The view's commands are
// looked up by name in a registry and performed on a widget given to them. A right-click the view
// leaves alone stays unaccepted, which lets Qt offer it to the parent widget. The cursor is judged
// by comparing images with and without it, around the start and end of real children.
TEST(TerminalViewMenuTest, SelectAllTakesTheScrollBackAndTheScreenDownToTheCursor)
{
    CommandRegistry registry;
    registerTerminalViewCommands(registry);
    TerminalView view(options());
    QString written;
    // Three screens of lines, so that the selection has to span the scroll-back and the screen
    // together.
    for (int line = 0; line < 3 * view.screen().rows(); ++line)
        written += QStringLiteral("line %1\r\n").arg(line);
    view.writeToScreen(QString(written + QStringLiteral("$ ")).toUtf8());
    ASSERT_GT(view.screen().scrollbackSize(), 0);
    const Command *copy = registry.find(QStringLiteral("terminalView.copy"));
    ASSERT_TRUE(copy);
    EXPECT_FALSE(copy->isEnabled(&view)) << "nothing selected yet";

    ASSERT_TRUE(registry.find(QStringLiteral("terminalView.selectAll"))->perform(&view));
    const QString expected = QString(written).replace(QStringLiteral("\r\n"), QStringLiteral("\n")) + QStringLiteral("$");
    EXPECT_EQ(view.selectedText(), expected);
    EXPECT_TRUE(copy->isEnabled(&view));
    // Emptied first, so that text left by something else cannot pass for the copy.
    QGuiApplication::clipboard()->clear();
    ASSERT_TRUE(copy->perform(&view));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), expected);
    EXPECT_TRUE(registry.find(QStringLiteral("terminalView.paste"))->isEnabled(&view));
    // Commands of the view act on nothing else.
    QWidget other;
    EXPECT_FALSE(copy->perform(&other));
}

// A right-click is the menu's unless the child asked for the mouse and Shift is not held; the
// menu key always is.
TEST(TerminalViewMenuTest, ARightClickGoesToTheMenuUnlessTheChildTakesTheMouse)
{
    const struct {
        const char *what;
        bool childWantsTheMouse;
        QContextMenuEvent::Reason reason;
        Qt::KeyboardModifiers modifiers;
        bool leftToTheMenu;
    } rows[] = {
        {"a click", false, QContextMenuEvent::Mouse, Qt::NoModifier, true},
        {"a click the child takes", true, QContextMenuEvent::Mouse, Qt::NoModifier, false},
        {"a Shift+click over the child's mouse", true, QContextMenuEvent::Mouse, Qt::ShiftModifier, true},
        {"the menu key", true, QContextMenuEvent::Keyboard, Qt::NoModifier, true},
    };
    for (const auto &row : rows) {
        TerminalView view(options());
        if (row.childWantsTheMouse)
            view.writeToScreen("\x1b[?1000h");
        // A new event starts out accepted, so the view has to ignore it for the menu to get it.
        // The view has no parent here, and the flag read afterwards is therefore the view's own
        // answer.
        QContextMenuEvent event(row.reason, QPoint(5, 5), QPoint(5, 5), row.modifiers);
        QApplication::sendEvent(&view, &event);
        EXPECT_EQ(!event.isAccepted(), row.leftToTheMenu) << row.what;
    }
}

// A right-click soon after another arrives as a double-click; it opens the menu all the same.
TEST(TerminalViewMenuTest, AQuickSecondRightClickStillReachesTheMenu)
{
    class Owner : public QWidget {
    public:
        int menus = 0;

    protected:
        void contextMenuEvent(QContextMenuEvent *event) override
        {
            ++menus;
            event->accept();
        }
    };
    Owner owner;
    // The owner is the view's parent and deletes it. It is also where an ignored context menu
    // event goes next.
    auto *view = new TerminalView(options(), &owner);
    const QPoint at(5, 5);
    QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &press);
    QContextMenuEvent menu(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &menu);
    EXPECT_EQ(owner.menus, 1);
    // No QContextMenuEvent is sent after this double-click, so the second menu counted can only
    // come from the view's own handling of it.
    QMouseEvent again(QEvent::MouseButtonDblClick, at, view->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(view, &again);
    EXPECT_EQ(owner.menus, 2);
}

TEST(TerminalViewMenuTest, NoCursorIsDrawnOnceTheChildEnded)
{
    TerminalView view(options());
    // Tells whether hiding the cursor changes the picture. It turns the cursor on again before
    // returning, so calls can follow one another, but other output between the two grabs would
    // look like a cursor. That is why each child's text is awaited first and the child then sits
    // in read.
    const auto cursorShows = [&view] {
        const QImage shown = view.grab().toImage();
        view.writeToScreen("\x1b[?25l");
        const QImage hidden = view.grab().toImage();
        view.writeToScreen("\x1b[?25h");
        return shown != hidden;
    };
    QSignalSpy ended(&view, &TerminalView::childEnded);
    ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("printf ready; read line"))));
    ASSERT_TRUE(waitForText(view, QStringLiteral("ready")));
    EXPECT_TRUE(cursorShows()) << "while the child runs";
    ASSERT_TRUE(view.sendText(QStringLiteral("\r")));
    ASSERT_TRUE(ended.wait(EventWaits::deadlineMs) || !ended.isEmpty());
    EXPECT_TRUE(view.hasChildEnded());
    EXPECT_FALSE(cursorShows()) << "after the child ended";

    // The same view takes a second child after the first has ended, and the cursor must come back
    // with it.
    ASSERT_TRUE(view.startChild(shLaunch(QStringLiteral("printf again; read line"))));
    ASSERT_TRUE(waitForText(view, QStringLiteral("again")));
    EXPECT_TRUE(cursorShows()) << "once another child runs";
    // Nothing answers this child's read, so it is ended here.
    view.terminate();
}

} // namespace
