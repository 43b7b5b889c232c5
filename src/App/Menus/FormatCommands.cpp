#include "App/Menus/FormatCommands.h"

#include "App/MainCommands.h"

#include <QMenu>

namespace FormatCommands {

void addMenus(MainCommands &, QMenu &, QMenu &)
{
}

} // namespace FormatCommands
