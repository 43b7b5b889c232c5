#pragma once

class CommandRegistry;

// Adds the commands the code editor adds to the text view's: zooming the editor font, word
// completion, comments, line operations, case conversion, indentation and overwrite mode, with
// their Linux keys. They act on the focused `CodeTextView`; zooming, which changes the
// application's font, on a window's `Workspace` as well. Adding them again changes nothing.
void registerEditorCommands(CommandRegistry &registry);
