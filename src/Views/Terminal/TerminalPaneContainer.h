#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;

// Where a pane shows its session's terminal widget. A session keeps one widget for its whole
// life, and panes come and go as the panel is rebuilt, so a container borrows the widget: it
// moves it into itself and gives it back when it goes, and never deletes it. When two
// containers show one terminal (an old pane not yet gone beside its replacement), the one made
// last owns it and an older one never takes it back; once the owner lets go, the next container
// that lays itself out adopts it. A left or right press anywhere on the terminal activates the
// pane on the next turn of the event loop, after the press reached the terminal. A right-click
// the terminal leaves alone opens the terminal's context menu, with the owner's items after the
// terminal's own.
class TerminalPaneContainer : public QWidget {
    Q_OBJECT

public:
    // Adds the owner's items to the context menu of the terminal shown.
    using MenuItems = std::function<void(QMenu &menu)>;

    // Shows `terminal`, recorded as its owner in place of any earlier one.
    TerminalPaneContainer(QWidget *terminal, std::function<void()> onActivate, QWidget *parent = nullptr);
    // Gives the terminal back before Qt would delete it with this container's children.
    ~TerminalPaneContainer() override;

    // Shows another terminal (the pane now shows another session) without taking ownership.
    void setTerminal(QWidget *terminal, std::function<void()> onActivate);
    QWidget *terminal() const { return m_terminal; }
    void setMenuItems(MenuItems items) { m_menuItems = std::move(items); }
    // The container that owns `terminal`'s place now; none once its owner let go.
    static TerminalPaneContainer *owner(const QWidget *terminal);

    // Takes the terminal in when no other container owns it; a fresh attachment, a changed size
    // or `redrawing` repaints it.
    void claim(bool redrawing);
    // Gives the terminal up: out of this container, and out of the table if this one owned it.
    void release();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchPresses(QObject &object);

    QPointer<QWidget> m_terminal;
    std::function<void()> m_onActivate;
    MenuItems m_menuItems;
    bool m_activationDue = false;
};
