#pragma once

class CommandRegistry;
class MainCommands;
class QMenu;

// The File menu's "Bookmarks" submenu: the toggle for the file in front, then the bookmark
// tree, each file of which opens in the window in front.
void addBookmarkMenuItems(MainCommands &commands, QMenu &file);

// Adds the commands of those items, on a window's `Workspace`.
void registerBookmarkCommands(CommandRegistry &registry);
