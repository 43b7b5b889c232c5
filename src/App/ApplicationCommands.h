#pragma once

class CommandRegistry;

// Adds every command of the editor window: the text view's, the code editor's, the window's
// find and pane commands, and those the menu bar runs on a window. The application runs this
// once as it starts, on the shared registry, so that it is complete before anything asks it;
// one key must mean one command throughout the set.
void registerApplicationCommands(CommandRegistry &registry);
