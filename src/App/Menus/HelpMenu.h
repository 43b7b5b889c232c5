#pragma once

class CommandRegistry;
class MainCommands;
class QMenu;

// The Help menu: the welcome page of the window in front, the update check and, last, the update the updater
// offers (hidden while it offers nothing), the keyboard's way to the status bar's button.
void addHelpMenuItems(MainCommands &commands, QMenu &help);

// Adds the Help menu's commands, on a window's `Workspace`.
void registerHelpMenuCommands(CommandRegistry &registry);
