#pragma once

#include "Platform/Command.h"

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QString>

#include <deque>

class QAction;
class QKeyEvent;

// The commands of one window: their definitions, looked up by id or by key. The object that
// performs a command (the focused text view, a window) asks the registry what a key press
// means and builds its menus from it. Main thread only.
//
// Key lookup takes single key combinations, as a key press brings them; a sequence of several
// combinations is never found by a key press.
class CommandRegistry {
public:
    // Two commands with the same key sequence.
    struct Conflict {
        QKeySequence shortcut;
        QString firstId;
        QString secondId;

        friend bool operator==(const Conflict &, const Conflict &) = default;
    };

    // The commands of the editor window and of the views in it. The application registers every
    // set once as it starts (`registerApplicationCommands`); the views only look commands up, so
    // a program that makes views without the application registers the sets they answer to.
    static CommandRegistry &shared();

    // Adds `command`. An id already taken keeps its first definition, and the answer is false,
    // so that registering a set twice changes nothing.
    bool add(Command command);
    const Command *find(const QString &id) const;
    // Every command, in the order added.
    QList<const Command *> commands() const;

    // The first command with `key`, whatever it acts on.
    const Command *anyCommandForKey(QKeyCombination key) const;
    // The command `key` runs on `target`, if any.
    const Command *commandForKey(QKeyCombination key, const QObject *target) const;
    // The command a key press runs on `target`. The keypad and group-switch modifiers do not
    // count, so that keypad keys run what their twins on the main keyboard run.
    const Command *commandForKeyEvent(const QKeyEvent &event, const QObject *target) const;

    // Every pair of commands that share a key sequence, in the order the second was added. One
    // key must mean one command throughout a window.
    QList<Conflict> conflicts() const;

    // A menu or toolbar item for command `id` on `target`: its title there, its first key,
    // enabled as the command is now; choosing it performs the command. Null for an unknown id.
    QAction *createAction(const QString &id, QObject *target, QObject *parent) const;

private:
    std::deque<Command> m_commands; // a deque, so that adding keeps the others where they are
    QHash<QString, const Command *> m_byId;
    QHash<int, QList<const Command *>> m_byKey;
};
