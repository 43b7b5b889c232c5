#pragma once

#include "Core/Updates/UpdateState.h"

#include <QString>

#include <optional>

class AppUpdateChecker;

// The one control that offers the update, as the toolbar's button and the Help menu's last item
// show it: a pure function of the updater's state.
struct UpdateAction {
    // What choosing it does.
    enum Effect {
        none,
        fetch,
        stopDownload,
        install,
        retry,
    };

    // The registered command both run.
    static inline const QString commandId = QStringLiteral("help.update");

    // The full text: the button's tooltip and accessible name.
    QString title;
    // The same as a menu item, with a mnemonic of its own.
    QString menuTitle;
    // The icon's symbol name.
    QString symbol;
    // The short text beside the icon.
    QString label;
    bool isEnabled = false;
    Effect effect = none;

    bool operator==(const UpdateAction &) const = default;

    // The action for `state`; none while idle, when nothing is offered.
    static std::optional<UpdateAction> of(const UpdateState &state);
    // Does what the action for `updates`'s current state does, when it is enabled.
    static void perform(AppUpdateChecker &updates);
};
