#pragma once

#include "Core/Plugins/PluginContextTarget.h"

#include <optional>

class QMenu;
class Workspace;

// The plug-ins' part of a context menu on a file or folder (a tab's menu, a row of the
// sidebar's open documents or folder tree): one submenu per plug-in that offers items for the
// target where the menu opened, in the order the plug-ins loaded, each holding that plug-in's
// items in its order, then one divider before the menu's own items. Choosing an item runs it
// on the target through the window, which reports what fails.
namespace PluginContextMenuItems {

// Adds the part to `menu`, before the host adds its own items. Nothing at all without a target
// (an untitled document, a plug-in buffer) or when no plug-in offers an item for it.
void add(QMenu &menu, Workspace &workspace, PluginContextLocation location,
         const std::optional<PluginContextTarget> &target);

} // namespace PluginContextMenuItems
