/*
 * Stores commands in a deque and indexes them by id and by single key combination, both indexes
 * holding pointers into the deque. Adding fills all three; the lookups only read them. A key press
 * loses its keypad and group-switch modifiers, is looked up as one combined integer, and goes to
 * the earliest added command that acts on the target.
 */
#include "Platform/CommandRegistry.h"

#include "Platform/MainThread.h"

#include <QAction>
#include <QKeyEvent>

CommandRegistry &CommandRegistry::shared()
{
    static CommandRegistry registry;
    return registry;
}

bool CommandRegistry::add(Command command)
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    Q_ASSERT(MainThread::isCurrent());
    // Checked before anything is stored, so a refused command leaves the deque and both indexes
    // untouched.
    if (m_byId.contains(command.id))
        return false;
    // The argument is moved from here on, so the id and keys are read from the stored command.
    const Command &added = m_commands.emplace_back(std::move(command));
    m_byId.insert(added.id, &added);
    for (const QKeySequence &shortcut : added.shortcuts) {
        // A sequence such as Ctrl+K, Ctrl+C has a count of 2 and stays out of the key index,
        // though conflicts still compares it.
        if (shortcut.count() == 1)
            m_byKey[shortcut[0].toCombined()].append(&added);
    }
    return true;
}

const Command *CommandRegistry::find(const QString &id) const
{
    return m_byId.value(id);
}

QList<const Command *> CommandRegistry::commands() const
{
    QList<const Command *> all;
    all.reserve(qsizetype(m_commands.size()));
    for (const Command &command : m_commands)
        all.append(&command);
    return all;
}

const Command *CommandRegistry::anyCommandForKey(QKeyCombination key) const
{
    const auto found = m_byKey.constFind(key.toCombined());
    return found == m_byKey.constEnd() || found->isEmpty() ? nullptr : found->first();
}

const Command *CommandRegistry::commandForKey(QKeyCombination key, const QObject *target) const
{
    const auto found = m_byKey.constFind(key.toCombined());
    if (found == m_byKey.constEnd())
        return nullptr;
    for (const Command *command : *found) {
        if (command->actsOn(target))
            return command;
    }
    return nullptr;
}

const Command *CommandRegistry::commandForKeyEvent(const QKeyEvent &event, const QObject *target) const
{
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return commandForKey(QKeyCombination(modifiers, Qt::Key(event.key())), target);
}

QList<CommandRegistry::Conflict> CommandRegistry::conflicts() const
{
    QList<Conflict> found;
    // Maps each sequence to the first command that has it. With A, B and C on one key the result
    // is A-B and A-C; a command listing a key twice does not conflict with itself.
    QHash<QKeySequence, const Command *> owners;
    for (const Command &command : m_commands) {
        for (const QKeySequence &shortcut : command.shortcuts) {
            const auto owner = owners.constFind(shortcut);
            if (owner == owners.constEnd())
                owners.insert(shortcut, &command);
            else if (*owner != &command)
                found.append(Conflict{shortcut, (*owner)->id, command.id});
        }
    }
    return found;
}

// Title and enabled state are read once, here. The target is the connection's context, so
// destroying it disconnects the item.
QAction *CommandRegistry::createAction(const QString &id, QObject *target, QObject *parent) const
{
    const Command *command = find(id);
    if (!command)
        return nullptr;
    auto *action = new QAction(command->titleFor(target), parent);
    // A command without keys gives an empty sequence, hence no shortcut.
    action->setShortcut(command->shortcuts.value(0));
    action->setEnabled(command->isEnabled(target));
    // A copy, so that the item still works should it outlive this registry.
    QObject::connect(action, &QAction::triggered, target, [copy = *command, target] { copy.perform(target); });
    return action;
}
