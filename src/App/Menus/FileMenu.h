#pragma once

class MainCommands;
class QMenu;

// The File menu: new, open, save, close and print documents, workspaces, bookmarks and the
// recent files and projects.
void addFileMenuItems(MainCommands &commands, QMenu &file);
