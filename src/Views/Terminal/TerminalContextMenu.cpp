/*
 * Builds right-click menus from registered command ids. The shared registry turns each id into an
 * action bound to the target it is given, and an id that yields no action is left out of the menu.
 */
#include "Views/Terminal/TerminalContextMenu.h"

#include "Core/Terminals/TerminalController.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"

#include <QMenu>

#include <initializer_list>

namespace {

void addCommands(QMenu &menu, QObject &target, std::initializer_list<const char *> ids)
{
    for (const char *id : ids)
        if (QAction *action = CommandRegistry::shared().createAction(QString::fromLatin1(id), &target, &menu))
            menu.addAction(action);
}

} // namespace

namespace TerminalContextMenu {

QMenu *make(QWidget &terminal, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addCommands(*menu, terminal, {"terminalView.copy", "terminalView.paste", "terminalView.selectAll"});
    return menu;
}

void addPaneItems(QMenu &menu, Workspace &workspace, const TerminalSession &session)
{
    // Before the items are made: their titles and states are the focused terminal's.
    workspace.terminals().focusPane(session);
    // The items follow whatever the menu already holds, so a separator divides the two. A second
    // one sets Clear apart from the commands on the pane and its shell.
    menu.addSeparator();
    addCommands(menu, workspace, {"terminal.clear"});
    menu.addSeparator();
    addCommands(menu, workspace, {"terminal.split", "terminal.togglePin", "terminal.restartShell", "terminal.close"});
}

} // namespace TerminalContextMenu
