#pragma once

class MainCommands;
class QMenu;

// The Encoding and Language menus: how the active document of the window in front is saved,
// read again and highlighted.
namespace FormatCommands {
void addMenus(MainCommands &commands, QMenu &encoding, QMenu &language);
}
