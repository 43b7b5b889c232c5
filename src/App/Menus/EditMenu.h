#pragma once

class CommandRegistry;
class MainCommands;
class QMenu;

// The Edit menu: undo, the clipboard and selection, then comments, line operations, case,
// the column editor, word completion, overwrite and read-only, indentation, and last the
// application's Preferences.
void addEditMenuItems(MainCommands &commands, QMenu &edit);

// Adds the Edit menu's commands on a window's `Workspace`; the rest are the text view's and
// the code editor's.
void registerEditMenuCommands(CommandRegistry &registry);
