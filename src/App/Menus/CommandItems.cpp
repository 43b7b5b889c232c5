/*
 * Turns a registered command into a menu item acting on a target the caller supplies, and looks up
 * a command's first key.
 */
#include "App/Menus/CommandItems.h"

#include "Platform/CommandRegistry.h"
#include "Platform/LogCategories.h"

#include <QAction>

namespace CommandItems {

QAction *add(MainCommands &commands, QMenu &menu, const QString &id, const QKeySequence &key, Target target,
             MainCommands::Rule enabled)
{
    const Command *command = CommandRegistry::shared().find(id);
    if (!command) {
        qCWarning(lcCommands, "No command \"%s\" is registered for the menu", qPrintable(id));
        return nullptr;
    }
    // The closures keep the pointer to the command, not a copy, so the registry's entry has to
    // stay in place for as long as the item lives.
    if (!enabled)
        enabled = [command, target] { return command->isEnabled(target()); };
    return commands.addItem(menu, command->title, key, std::move(enabled), [command, target] {
        if (QObject *object = target())
            command->perform(object);
    });
}

QKeySequence registeredKey(const QString &id)
{
    const Command *command = CommandRegistry::shared().find(id);
    return command && !command->shortcuts.isEmpty() ? command->shortcuts.first() : QKeySequence();
}

} // namespace CommandItems
