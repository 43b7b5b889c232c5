#pragma once

#include <QVariant>

class CommandRegistry;
class MainCommands;
class QMenu;

// The Plugins menu: a submenu per plug-in the window in front has loaded, in load order, with
// the commands it registered (greyed without an active document, the submenu greyed when it
// registered none), or "No Plugins Loaded"; then the catalogue and manager sheets, reloading
// the plug-ins, installing one, and showing their folder in the file manager. The menu follows the window in front as it opens, and a
// plug-in's submenu its commands as that opens.
namespace PluginCommands {

// On a window's `Workspace`: "plugins.getPlugins", "plugins.manage", "plugins.reload", "plugins.install", "plugins.revealFolder", and
// "plugins.run", which takes a plug-in's command as its argument (`commandArgument`) and runs
// it on the active document.
void registerCommands(CommandRegistry &registry);
void addMenu(MainCommands &commands, QMenu &plugins);

} // namespace PluginCommands
