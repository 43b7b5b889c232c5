#pragma once

class CommandRegistry;
class MainCommands;
class QMenu;

// The Terminal menu: starts, shows, sizes, focuses, splits, restarts, clears, pins and closes the
// terminals of the window in front, drives the model proxy, switches the window's editor tools
// for agents and sets up the agent's integration, and sizes the terminal text.
void addTerminalMenuItems(MainCommands &commands, QMenu &terminal);

// Adds the Terminal menu's commands, on a window's `Workspace`.
void registerTerminalMenuCommands(CommandRegistry &registry);
