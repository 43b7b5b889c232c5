#pragma once

class CommandRegistry;

// Adds the window's pane, tab, layout, preview and Back/Forward commands, in the order the
// View menu lists them, with their keys. They act on a window's `Workspace` (a menu item made
// with `CommandRegistry::createAction(id, &workspace, window)` runs it on that window). Adding
// them again changes nothing.
void registerPaneCommands(CommandRegistry &registry);
