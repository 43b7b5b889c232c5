#pragma once

#include "Core/Toolbar/ToolbarChoice.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

// One control of the window's toolbar, as plain data: everything the toolbar draws for it and
// what a click does. Built afresh from the window's models whenever the toolbar is rebuilt;
// two actions are the same when they would be drawn the same, whatever their closures hold.
struct ToolbarAction {
    // How the control behaves, with what each kind carries.
    struct Kind {
        enum Case {
            // A switch, drawn tinted and selected while `isOn`.
            toggle,
            // Offers `text` (about `subject`) to the desktop's sharing.
            share,
            // A drop-down of `options` with a check at the one whose id is `selected`.
            choice,
            // A plain button.
            command,
        };
        Case kind = command;
        bool isOn = false;
        QString text;
        QString subject;
        QList<ToolbarChoice> options;
        QString selected;

        static Kind toggleOf(bool isOn) { return {toggle, isOn, {}, {}, {}, {}}; }
        static Kind shareOf(QString text, QString subject) { return {share, false, std::move(text), std::move(subject), {}, {}}; }
        static Kind choiceOf(QList<ToolbarChoice> options, QString selected)
        {
            return {choice, false, {}, {}, std::move(options), std::move(selected)};
        }
        static Kind plain() { return {}; }

        friend bool operator==(const Kind &, const Kind &) = default;
    };

    QString id;
    // The full text: the help tag and the accessible name.
    QString title;
    // The icon's symbol name (Platform/Icons).
    QString symbol;
    // The key or gesture that reaches the same thing outside the toolbar, in the desktop's
    // notation; the toolbar binds no keys itself.
    std::optional<QString> shortcut;
    Kind kind;
    bool isEnabled = true;
    // A short text beside the symbol: such an action is drawn as a prominent labelled button.
    std::optional<QString> label;
    // Runs only while enabled; a disabled action keeps one all the same.
    std::function<void()> perform;

    // A toggle's state; for a choice, whether anything but its first option is chosen.
    bool isOn() const;
    // The title, then the shortcut in brackets where there is one: "Back (Ctrl+[)".
    QString helpText() const;

    friend bool operator==(const ToolbarAction &left, const ToolbarAction &right)
    {
        return left.id == right.id && left.title == right.title && left.symbol == right.symbol
               && left.shortcut == right.shortcut && left.kind == right.kind && left.isEnabled == right.isEnabled
               && left.label == right.label;
    }
};
