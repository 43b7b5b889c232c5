#pragma once

class CommandRegistry;
class MainCommands;
class QMenu;

// The File menu's bookmark items: the toggle for the file in front and the "Bookmarks"
// submenu, which mirrors the bookmark tree and opens a chosen file in the window in front.
void addBookmarkMenuItems(MainCommands &commands, QMenu &file);

// Adds the commands of those items, on a window's `Workspace`.
void registerBookmarkCommands(CommandRegistry &registry);
