#pragma once

#include "Core/Agent/ClaudeConversation.h"
#include "Core/Toolbar/ToolbarGroup.h"
#include "Core/Updates/UpdateState.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

class AppSettings;
class AppUpdateChecker;
class Workspace;

// The editor window's toolbar as data: its groups of actions, each read afresh from the
// window's `Workspace`, the shared `AppSettings` and the updater every time it is built. Keeps
// nothing between builds. Where a menu item does the same thing, an action runs that item's
// registered command, by id, on the window or on the active pane's text view, so that a button
// and its menu item cannot come to differ; its shortcut text is that command's key. Main
// thread only.
namespace EditorToolbarModel {

// Navigation, the pending update (only while `updates` offers one), editing, writing, search,
// view, panels and the app's own group, in that order.
QList<ToolbarGroup> groups(Workspace &workspace, AppSettings &settings, AppUpdateChecker *updates);

ToolbarGroup navigation(Workspace &workspace);
ToolbarGroup editing(Workspace &workspace);
ToolbarGroup writing(Workspace &workspace, AppSettings &settings);
ToolbarGroup search(Workspace &workspace);
ToolbarGroup view(Workspace &workspace, AppSettings &settings);
ToolbarGroup panels(Workspace &workspace, AppSettings &settings);
ToolbarGroup app(Workspace &workspace);

// What the updater offers, as the update command of the Help menu shows it; none while idle.
std::optional<ToolbarAction> updateAction(AppUpdateChecker &updates, Workspace &workspace);
std::optional<ToolbarAction> updateAction(const UpdateState &state, Workspace &workspace);

// The start and stop of the window's agent, for an agent in `state`.
ToolbarAction claudeAction(Workspace &workspace, const ClaudeConversation::State &state, bool isBusy, double spentUSD);
// What the agent has spent, for its title: "<$0.01" below a cent (and for an amount that is no
// number), else "$1.23".
QString costText(double spentUSD);

// The registered commands the actions run.
QStringList commandIDs();

} // namespace EditorToolbarModel
