#pragma once

class CommandRegistry;
class MainCommands;
class QMenu;

// The Search menu: find and replace in the file and in files, marks, line bookmarks and Go to
// Line.
void addSearchMenuItems(MainCommands &commands, QMenu &search);

// Adds the Search menu's commands beside the window's find commands: the searches in files,
// the line bookmarks and Go to Line, on a window's `Workspace`.
void registerSearchMenuCommands(CommandRegistry &registry);
