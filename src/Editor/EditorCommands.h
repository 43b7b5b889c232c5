#pragma once

class CommandRegistry;

// Adds the commands the code editor adds to the text view's: zooming the editor font and asking
// for completions. They act on the focused `CodeTextView`. Adding them again changes nothing.
void registerEditorCommands(CommandRegistry &registry);
