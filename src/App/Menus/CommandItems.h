#pragma once

#include "App/MainCommands.h"

#include <QKeySequence>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QObject;

// Menu items for commands of the shared command registry. The registry's one definition gives
// an item its title and what it does, so the menu and the view's own keys never drift apart;
// the menu adds the key it shows and its rule.
namespace CommandItems {

// What a command acts on at the moment the item is built or chosen; none when there is nothing.
using Target = std::function<QObject *()>;

// An item running command `id` on what `target` gives when chosen, and nothing without a
// target. Greyed out unless `enabled` holds; with no rule given, unless the command is enabled
// on the target. The caller adds the command's set to the registry first; an unknown id
// adds nothing.
QAction *add(MainCommands &commands, QMenu &menu, const QString &id, const QKeySequence &key, Target target,
             MainCommands::Rule enabled = {});

// The key a view answers to first for command `id`; none for an unknown id or one without keys.
QKeySequence registeredKey(const QString &id);

} // namespace CommandItems
