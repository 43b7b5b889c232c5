#pragma once

class CommandRegistry;
class MainCommands;
class QMenu;

// The File menu: new, open, save, close and print documents, workspaces, bookmarks and the
// recent files and projects.
void addFileMenuItems(MainCommands &commands, QMenu &file);

// Adds the commands the File menu runs, on a window's `Workspace`.
void registerFileCommands(CommandRegistry &registry);
