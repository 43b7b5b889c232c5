#pragma once

class CommandRegistry;

// Adds the window's find commands, in the order the Search menu lists them: "Find…",
// "Replace…", "Find Next", "Find Previous", "Use Selection for Find", "Mark All Occurrences",
// "Clear Marks" and "Clear Search Field". They act on a window's `Workspace`: a menu item made
// with `CommandRegistry::createAction(id, &workspace, window)` runs it on that window. Adding
// them again changes nothing.
void registerSearchCommands(CommandRegistry &registry);
