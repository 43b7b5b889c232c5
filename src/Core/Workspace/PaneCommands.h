#pragma once

class CommandRegistry;

// Adds the window's pane, tab, layout, preview and Back/Forward commands, in the order the
// View menu lists them. They act on a window's `Workspace` (a menu item made with
// `CommandRegistry::createAction(id, &workspace, window)` runs it on that window) and carry no
// keys: the menu bar gives them theirs. Adding them again changes nothing.
void registerPaneCommands(CommandRegistry &registry);
