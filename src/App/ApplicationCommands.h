#pragma once

class CommandRegistry;

// Adds every command of the editor window: the text view's, the code editor's and the window's
// find commands. The application runs this at start-up on the shared registry; one key must
// mean one command throughout the set.
void registerApplicationCommands(CommandRegistry &registry);
