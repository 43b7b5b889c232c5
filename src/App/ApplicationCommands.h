#pragma once

class CommandRegistry;

// Adds every command of the editor window: the text view's, the code editor's, the window's
// find and pane commands, and those the menu bar runs on a window. This is the one place the
// sets are registered: the application runs it once as it starts, on the shared registry, so
// that it is complete before anything asks it, and no view registers a set of its own. One key
// must mean one command throughout the set.
void registerApplicationCommands(CommandRegistry &registry);
