#pragma once

#include "Platform/NextTurn.h"

#include <QIcon>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMenu;
class QToolButton;
class Workspace;

// The status bar's switch of the window's editor tools (MCP): a dot for their state and "MCP".
// A click turns them on or off; its menu offers the Claude Code set-up and the configuration an
// agent needs to reach them. It keeps no state: it reads the window whenever that changes.
class EditorToolsBadge : public QWidget {
    Q_OBJECT

public:
    // The dot, by the first that holds: the tools could not start (whatever the switch says
    // now); on and listening; on, to listen once a terminal or agent asks; off.
    enum class Dot { failed, listening, waiting, off };

    explicit EditorToolsBadge(Workspace &workspace, QWidget *parent = nullptr);

    Dot dot() const;
    // What the tools are, then their state and what a click does.
    QString help() const;
    QToolButton *button() const { return m_button; }
    // A new menu of the badge's two items, as its context menu shows it; the caller owns it.
    QMenu *makeMenu();

    // The window's socket, bound if need be, as an agent's MCP configuration, on the clipboard
    // as plain text; nothing when the tools are off or cannot listen.
    static void copyConfiguration(Workspace &workspace);

protected:
    void changeEvent(QEvent *event) override;

private:
    void follow();
    void showMenu(const QPoint &at);
    // The dot as the button's icon, in the bar's colours.
    QIcon dotIcon(Dot dot) const;

    QPointer<Workspace> m_workspace;
    QWidget *m_divider;
    QToolButton *m_button;
    NextTurn m_follow;
};
