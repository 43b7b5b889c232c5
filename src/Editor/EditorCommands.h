#pragma once

class CommandRegistry;

// Adds the commands the code editor adds to the text view's: zooming the editor font, word
// completion, comments, line operations, case conversion, and indentation, with their Linux
// keys. They act on the focused `CodeTextView`. Adding them again changes nothing.
void registerEditorCommands(CommandRegistry &registry);
