/*
 * Mirrors the updater's state in a button and hands clicks to a registered command. The
 * constructor follows the state once directly; later state changes go through `m_follow`, so
 * several in one turn lead to one look at the state current by then.
 */
#include "Views/StatusBar/UpdateButton.h"

#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Updates/UpdateAction.h"
#include "Platform/CommandRegistry.h"
#include "Platform/Icons.h"
#include "Views/StatusBar/StatusBarStyle.h"

UpdateButton::UpdateButton(AppUpdateChecker &updates, QObject &commandTarget, QWidget *parent)
    : QToolButton(parent), m_updates(updates), m_commandTarget(&commandTarget), m_follow(this, [this] { follow(); })
{
    setObjectName(QStringLiteral("updateButton"));
    setAutoRaise(true);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIconSize(QSize(14, 14));
    setFont(StatusBarStyle::font(font()));
    // A click leaves the keyboard with the text; the Help menu's item is the keyboard's way.
    setFocusPolicy(Qt::NoFocus);
    connect(this, &QToolButton::clicked, this, [this] {
        // The command is looked up at each click, and nothing happens if it isn't registered or
        // the target has been destroyed, which the guarded pointer reports as null.
        if (const Command *command = CommandRegistry::shared().find(UpdateAction::commandId); command && m_commandTarget)
            command->perform(m_commandTarget.data());
    });
    connect(&updates, &AppUpdateChecker::stateChanged, this, [this] { m_follow.request(); });
    follow();
}

void UpdateButton::follow()
{
    const std::optional<UpdateAction> action = UpdateAction::of(m_updates.state());
    setVisible(action.has_value());
    // The icon and texts of the last action stay set while hidden; they are replaced when an
    // action appears again.
    if (!action)
        return;
    setIcon(Icons::icon(action->symbol));
    setText(action->label);
    setToolTip(action->title);
    setAccessibleName(action->title);
    setEnabled(action->isEnabled);
}
