/*
 * Asks the window's plug-ins for their items at a location and target, and adds them to a menu as
 * guarded actions grouped in submenus.
 */
#include "Views/Plugins/PluginContextMenuItems.h"

#include "Core/Plugins/PluginManager.h"
#include "Core/Workspace/Workspace.h"
#include "Views/GuardedMenuItem.h"
#include "Views/Plugins/PluginMenuTitle.h"

#include <QMenu>

namespace PluginContextMenuItems {

void add(QMenu &menu, Workspace &workspace, PluginContextLocation location,
         const std::optional<PluginContextTarget> &target)
{
    if (!target)
        return;
    const QList<PluginContextMenuGroup> groups = workspace.plugins().contextMenuGroups(location, *target);
    // Returning here also skips the divider at the end, which would otherwise stand above the
    // host's items with nothing over it.
    if (groups.isEmpty())
        return;
    for (const PluginContextMenuGroup &group : groups) {
        QMenu *submenu = menu.addMenu(PluginMenuTitle::display(group.pluginName));
        submenu->setObjectName(group.pluginID);
        // QMenu hides its actions' tooltips by default, so the full titles set below would not
        // appear.
        submenu->setToolTipsVisible(true);
        for (const PluginRuntime::ContextMenuItem &item : group.items) {
            QAction *action = addGuardedMenuItem(submenu, PluginMenuTitle::display(item.title), true, workspace,
                                                 [item, target = *target, location](Workspace &window) {
                                                     window.run(item, target, location);
                                                 });
            action->setObjectName(item.id);
            if (PluginMenuTitle::isElided(item.title))
                action->setToolTip(item.title.left(PluginMenuTitle::longest * 10));
        }
    }
    menu.addSeparator();
}

} // namespace PluginContextMenuItems
