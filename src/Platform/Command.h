#pragma once

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <utility>

// One thing the user can do, defined once: its id, its title, the keys that run it, when it can
// be chosen and what it does. Key handling, menus, context menus and toolbars read this one
// definition, and so does whatever lists or runs commands by id (plug-ins, the editor-tools
// server), so that a title or a key is changed in one place.
//
// A command acts on a target: the object that performs it, such as the focused text view for
// the text commands (later a window for the window's commands). The definition says which
// objects it acts on; a key pressed in any other object goes on as if the command were not there.
struct Command {
    // "<category>.<name>": "text.moveLeft", "edit.copy", "editor.zoomIn".
    QString id;
    // What menus show, with its mnemonic: "&Undo".
    QString title;
    // The key sequences that run it; menus show the first.
    QList<QKeySequence> shortcuts;
    // Whether `target` is an object this command acts on.
    std::function<bool(const QObject *target)> actsOn;
    // Whether menus and toolbars offer the command on `target` now; none means always. Keys do
    // not ask: a key always reaches the action, which does nothing where it cannot act, as a
    // text field's keys do. So Delete with nothing selected still deletes the next character
    // while the menu's Delete, which deletes the selection, is off.
    std::function<bool(const QObject *target)> enabledOn;
    // Performs the command on `target`, whatever `enabledOn` says.
    std::function<void(QObject *target)> performOn;
    // A command that serves a whole list (the languages, the encodings, the themes) takes the
    // entry as its argument; it performs this instead of `performOn`.
    std::function<void(QObject *target, const QVariant &argument)> performWithArgumentOn;
    // For a switch, or for one entry of a list: whether a menu shows a checkmark; none means
    // never.
    std::function<bool(const QObject *target, const QVariant &argument)> checkedOn;
    // For a command whose title follows the state of `target` ("Hide Sidebar" or "Show
    // Sidebar"): the title a person sees there now, with its mnemonic; none means `title`.
    std::function<QString(const QObject *target)> titleOn;

    // The part of the id before its first dot: "text", "edit", "editor".
    QString category() const;
    // Whether the command acts on `target` and `enabledOn` offers it there.
    bool isEnabled(const QObject *target) const;
    // Performs the command when it acts on `target`; answers whether it did.
    bool perform(QObject *target) const;
    // The same with the entry of a list for a command that takes one; others ignore it.
    bool perform(QObject *target, const QVariant &argument) const;
    bool takesArgument() const { return bool(performWithArgumentOn); }
    // Whether the command acts on `target` and `checkedOn` holds there for `argument`.
    bool isChecked(const QObject *target, const QVariant &argument = {}) const;
    // The title `titleOn` gives on `target` where the command acts on it, else `title`.
    QString titleFor(const QObject *target) const;

    // A command on targets of class `Target` (a QObject class with Q_OBJECT, so that a subclass
    // is one too).
    template <typename Target>
    static Command on(QString id, QString title, QList<QKeySequence> shortcuts,
                      std::function<void(Target &)> perform, std::function<bool(const Target &)> isEnabled = {})
    {
        Command command{std::move(id), std::move(title), std::move(shortcuts), {}, {}, {}, {}, {}, {}};
        command.actsOn = [](const QObject *target) { return qobject_cast<const Target *>(target) != nullptr; };
        if (isEnabled) {
            command.enabledOn = [isEnabled = std::move(isEnabled)](const QObject *target) {
                return isEnabled(*qobject_cast<const Target *>(target));
            };
        }
        command.performOn = [perform = std::move(perform)](QObject *target) {
            perform(*qobject_cast<Target *>(target));
        };
        return command;
    }

    // A command on targets of class `Target` that takes an argument: one entry of a list.
    template <typename Target>
    static Command withArgument(QString id, QString title, std::function<void(Target &, const QVariant &)> perform,
                                std::function<bool(const Target &, const QVariant &)> isChecked = {})
    {
        Command command = on<Target>(std::move(id), std::move(title), {}, [](Target &) {});
        command.performOn = {};
        command.performWithArgumentOn = [perform = std::move(perform)](QObject *target, const QVariant &argument) {
            perform(*qobject_cast<Target *>(target), argument);
        };
        if (isChecked)
            command.checkEntryWhen<Target>(std::move(isChecked));
        return command;
    }

    // This command acting on targets of class `Target` too, each performing it its own way: one
    // key and one menu item mean the same to every kind of view that offers it.
    template <typename Target>
    Command &alsoOn(std::function<void(Target &)> perform, std::function<bool(const Target &)> isEnabled = {})
    {
        const auto isTarget = [](const QObject *target) { return qobject_cast<const Target *>(target) != nullptr; };
        actsOn = [others = std::move(actsOn), isTarget](const QObject *target) { return isTarget(target) || others(target); };
        enabledOn = [others = std::move(enabledOn), isTarget, isEnabled = std::move(isEnabled)](const QObject *target) {
            if (isTarget(target))
                return !isEnabled || isEnabled(*qobject_cast<const Target *>(target));
            return !others || others(target);
        };
        performOn = [others = std::move(performOn), isTarget, perform = std::move(perform)](QObject *target) {
            if (isTarget(target))
                perform(*qobject_cast<Target *>(target));
            else if (others)
                others(target);
        };
        return *this;
    }

    // This command with a checkmark on the entries of its list for which `isChecked` holds,
    // for targets of class `Target`.
    template <typename Target>
    Command &checkEntryWhen(std::function<bool(const Target &, const QVariant &)> isChecked)
    {
        checkedOn = [isChecked = std::move(isChecked)](const QObject *target, const QVariant &argument) {
            return isChecked(*qobject_cast<const Target *>(target), argument);
        };
        return *this;
    }
    // This command with a checkmark where `isChecked` holds, for targets of class `Target`.
    template <typename Target>
    Command &checkWhen(std::function<bool(const Target &)> isChecked)
    {
        return checkEntryWhen<Target>(std::function<bool(const Target &, const QVariant &)>(
            [isChecked = std::move(isChecked)](const Target &target, const QVariant &) { return isChecked(target); }));
    }

    // This command titled by `title` on targets of class `Target`, whose state it follows.
    template <typename Target>
    Command &titleWhen(std::function<QString(const Target &)> title)
    {
        titleOn = [title = std::move(title)](const QObject *target) {
            return title(*qobject_cast<const Target *>(target));
        };
        return *this;
    }

    // `keys` with the one the desktop names first for `standard` moved to the front, where it
    // is one of them, so that a menu shows the key the desktop's own menus show.
    static QList<QKeySequence> standardFirst(QKeySequence::StandardKey standard, QList<QKeySequence> keys);
};
