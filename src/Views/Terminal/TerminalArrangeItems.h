#pragma once

#include <QList>
#include <QString>

class QMenu;
class TerminalController;
class TerminalSession;
class Workspace;

// The menu entries that rearrange one terminal among the window's split groups: join another
// terminal's group, leave a split, move the pane within its group, move the group up or down the
// list. The header's picker menu and the terminal list's context menu both show them. They are
// built from the controller's state at the moment the menu is filled and act through the
// controller and the window model; an entry chosen after its terminal closed does nothing.
namespace TerminalArrangeItems {

// Adds "Join Terminal" (a submenu of the join candidates), "Unsplit Terminal", while the
// terminal is in a split "Move Pane Left" and "Move Pane Right", then "Move Up in List" and
// "Move Down in List". Entries that cannot act stay visible, disabled.
void fill(QMenu &menu, TerminalSession &session, Workspace &workspace);

// The terminals `session` may join, in the controller's order: open, in another group than
// its own, in a group with room for one more pane.
QList<TerminalSession *> joinCandidates(const TerminalSession &session, const TerminalController &terminals);

// How a terminal is named in menus and lists: its name, and its number after a space from the
// second terminal of the same binding on ("app.txt 2").
QString numberedName(const TerminalSession &session);

} // namespace TerminalArrangeItems
