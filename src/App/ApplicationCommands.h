#pragma once

class CommandRegistry;

// Adds every command of the editor window: the text view's and the code editor's. The
// application runs this at start-up on the shared registry; one key must mean one command
// throughout the set.
void registerApplicationCommands(CommandRegistry &registry);
