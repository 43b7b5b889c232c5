#pragma once

class MainCommands;
class QMenu;

// The View menu: the sidebar, display switches, panels, preview, zoom, appearance, navigation
// and panes.
void addViewMenuItems(MainCommands &commands, QMenu &view);
