#pragma once

class CommandRegistry;
class MainCommands;
class QMenu;

// The View menu: the sidebar, display switches, panels, preview, zoom, appearance, navigation
// and panes.
void addViewMenuItems(MainCommands &commands, QMenu &view);

// Adds the View menu's commands on a window's `Workspace`: the display switches, the panels,
// the appearance and theme lists and the tab numbers. Zooming is the code editor's command,
// the panes' and tabs' are the pane commands.
void registerViewMenuCommands(CommandRegistry &registry);
