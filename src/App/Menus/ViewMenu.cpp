#include "App/Menus/ViewMenu.h"

#include "App/MainCommands.h"

#include <QMenu>

void addViewMenuItems(MainCommands &, QMenu &)
{
}
