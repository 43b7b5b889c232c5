#pragma once

class MainCommands;
class QMenu;

// The Edit menu: undo, the clipboard and selection, then comments, line operations, case,
// the column editor, word completion, overwrite and read-only, and indentation.
void addEditMenuItems(MainCommands &commands, QMenu &edit);
