#pragma once

class CommandRegistry;

// The commands of a terminal's own view: copying its selection, pasting into it and selecting
// all it holds, for its context menu and for whatever runs commands by id. They act on a
// `TerminalView`. The view reads its copy and paste keys itself (Ctrl+Shift+C and V, Shift+Insert),
// as they are the window's or the editor's keys elsewhere; so these carry none. Adding them again
// changes nothing.
void registerTerminalViewCommands(CommandRegistry &registry);
