/*
 * Registers the help commands on a window's workspace and builds the menu that runs them by id.
 * The update entries keep no copy of the updater's state: enabling, title and visibility each ask
 * the shared checker again.
 */
#include "App/Menus/HelpMenu.h"

#include "App/MainCommands.h"
#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Updates/UpdateAction.h"
#include "Core/Updates/UpdateCheckReport.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"

#include <QAction>
#include <QMenu>

namespace {

std::optional<UpdateAction> offeredUpdate()
{
    return UpdateAction::of(AppUpdateChecker::shared().state());
}

// The store edition answers that its packages keep it current; a build without the maker's
// key has nothing to ask with.
bool mayAskForUpdates()
{
    // False in just one case: the build updates itself but cannot check. With updatesItself()
    // false the command stays enabled even if canCheck() is false, as there is still an answer to
    // show.
    const AppUpdateChecker &updates = AppUpdateChecker::shared();
    return updates.canCheck() || !updates.updatesItself();
}

const QString checkCommandId = u"help.checkForUpdates"_qs;

} // namespace

void registerHelpMenuCommands(CommandRegistry &registry)
{
    registry.add(Command::on<Workspace>(u"help.welcome"_qs, QObject::tr("&Welcome to Halvenor"), {}, [](Workspace &workspace) {
        if (!workspace.isShowingWelcome())
            workspace.setShowingWelcome(true);
    }));
    registry.add(Command::on<Workspace>(
        checkCommandId, QObject::tr("&Check for Updates…"), {},
        [](Workspace &) { UpdateCheckReport::present(AppUpdateChecker::shared()); },
        [](const Workspace &) { return mayAskForUpdates(); }));
    registry.add(Command::on<Workspace>(
                     UpdateAction::commandId, QObject::tr("&Update Halvenor"), {},
                     [](Workspace &) { UpdateAction::perform(AppUpdateChecker::shared()); },
                     [](const Workspace &) {
                         // An offer may exist and still be disabled, which leaves the item visible
                         // but greyed; without an offer it is hidden as well.
                         const std::optional<UpdateAction> action = offeredUpdate();
                         return action && action->isEnabled;
                     })
                     .titleWhen<Workspace>([](const Workspace &) {
                         const std::optional<UpdateAction> action = offeredUpdate();
                         return action ? action->menuTitle : QObject::tr("&Update Halvenor");
                     }));
}

void addHelpMenuItems(MainCommands &commands, QMenu &help)
{
    commands.addCommand(help, u"help.welcome"_qs);
    // Read once, as the menu is built. The second call is needed because QMenu does not show its
    // actions' tool tips by default.
    if (QAction *check = commands.addCommand(help, checkCommandId); check && !mayAskForUpdates()) {
        check->setToolTip(UpdateCheckReport::noKeyText());
        help.setToolTipsVisible(true);
    }
    QAction *separator = help.addSeparator();
    QAction *update = commands.addCommand(help, UpdateAction::commandId);
    // Captures the pointers by value, since the connection below runs it long after this function
    // has returned.
    const auto show = [separator, update] {
        const bool offered = offeredUpdate().has_value();
        separator->setVisible(offered);
        if (update)
            update->setVisible(offered);
    };
    QObject::connect(&help, &QMenu::aboutToShow, &help, show);
    // Sets the visibility before the first opening too, rather than leaving both entries visible
    // until aboutToShow.
    show();
}
