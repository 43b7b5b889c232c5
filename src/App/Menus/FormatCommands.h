#pragma once

class CommandRegistry;
class MainCommands;
class QMenu;

// The Encoding and Language menus: how the active document of the window in front is saved,
// read again and highlighted.
namespace FormatCommands {

// Adds a command for each list of those menus, on a window's `Workspace`, taking the entry's
// identity as its argument: "format.convertEncoding" and "format.reinterpretEncoding" an
// encoding's id ("utf8"), "format.convertLineEnding" a line ending's ("crlf"),
// "view.setLanguage" a language's. An id no entry has changes nothing.
void registerCommands(CommandRegistry &registry);
void addMenus(MainCommands &commands, QMenu &encoding, QMenu &language);

} // namespace FormatCommands
