#pragma once

struct BookmarkItem;
class QMenu;
class Workspace;

// The commands for one bookmark or bookmark folder: a row's context menu, and the top of the
// panel's actions menu for the selected item. Each acts on the window's workspace and the
// shared library after the menu has closed.
namespace BookmarkActionItems {

void addTo(QMenu &menu, Workspace &workspace, const BookmarkItem &item);

// "Move to": the root, then every folder indented by its depth; the item itself and the
// folders inside it are disabled.
void addMoveMenu(QMenu &menu, Workspace &workspace, const BookmarkItem &item);

} // namespace BookmarkActionItems
