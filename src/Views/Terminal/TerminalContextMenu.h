#pragma once

class QMenu;
class QObject;
class QWidget;
class TerminalSession;
class Workspace;

// What a right-click on a terminal offers, every item a registered command: the terminal
// view's own (Copy, Paste, Select All), and for a terminal of the panel the Terminal menu's
// items for it (Clear, Split, Pin, Restart Shell, Close).
namespace TerminalContextMenu {

// A menu, deleted once closed, with the view's own items acting on `terminal`.
QMenu *make(QWidget &terminal, QWidget *parent);

// The Terminal menu's items for `session`, which they act on: its pane is focused first, as the
// menu's commands act on the focused pane's terminal.
void addPaneItems(QMenu &menu, Workspace &workspace, const TerminalSession &session);

} // namespace TerminalContextMenu
