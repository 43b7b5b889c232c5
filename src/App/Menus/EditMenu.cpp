#include "App/Menus/EditMenu.h"

#include "App/MainCommands.h"

#include <QMenu>

void addEditMenuItems(MainCommands &, QMenu &)
{
}
