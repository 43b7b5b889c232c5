#pragma once

class MainCommands;
class QMenu;

// The Search menu: find and replace in the file and in files, marks, line bookmarks and Go to
// Line.
void addSearchMenuItems(MainCommands &commands, QMenu &search);
