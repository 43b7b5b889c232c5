#include "App/Menus/SearchMenu.h"

#include "App/MainCommands.h"
#include "Views/GoToLineSheet.h"

#include <QCoreApplication>
#include <QMenu>

void addSearchMenuItems(MainCommands &commands, QMenu &search)
{
    commands.addItem(search, QCoreApplication::translate("SearchMenu", "Go to Line…"), QKeySequence(Qt::CTRL | Qt::Key_L),
                     MainCommands::always(), [&commands] { GoToLineSheet::present(commands.current()); });
}
