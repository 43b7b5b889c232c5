#include "App/Menus/PluginCommands.h"

#include "App/MainCommands.h"
#include "App/Menus/WindowCommands.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"
#include "Platform/FileManager.h"
#include "Core/Workspace/WindowPlugins.h"
#include "Views/Plugins/PluginCatalogSheet.h"
#include "Views/Plugins/PluginManagerSheet.h"
#include "Views/Plugins/PluginMenuTitle.h"

#include <QCoreApplication>
#include <QHash>
#include <QMenu>

namespace {

// The texts of this menu, translated in a context of their own.
struct PluginCommandsText {
    Q_DECLARE_TR_FUNCTIONS(PluginCommands)
};

const QString runCommandID = QStringLiteral("plugins.run");

// A plug-in's command as the menu item hands it to "plugins.run": everything its failure texts
// name, so that a plug-in gone meanwhile is still named.
QVariant pluginCommandArgument(const PluginRuntime::Command &command)
{
    return QVariantMap{{QStringLiteral("id"), command.id},
                       {QStringLiteral("title"), command.title},
                       {QStringLiteral("pluginID"), command.pluginID},
                       {QStringLiteral("pluginName"), command.pluginName}};
}

PluginRuntime::Command pluginCommandFrom(const QVariant &argument)
{
    const QVariantMap fields = argument.toMap();
    return {fields.value(QStringLiteral("id")).toString(), fields.value(QStringLiteral("title")).toString(),
            fields.value(QStringLiteral("pluginID")).toString(), fields.value(QStringLiteral("pluginName")).toString()};
}

Command runPluginCommand()
{
    Command command = Command::withArgument<Workspace>(runCommandID, PluginCommandsText::tr("Run Plugin Command"),
                                                       [](Workspace &workspace, const QVariant &argument) {
                                                           const PluginRuntime::Command plugin = pluginCommandFrom(argument);
                                                           if (!plugin.pluginID.isEmpty() && workspace.activeDocument())
                                                               workspace.run(plugin);
                                                       });
    const WindowCommands::Rule whenDocument = WindowCommands::whenActiveDocument();
    command.enabledOn = [whenDocument](const QObject *target) {
        return whenDocument(*qobject_cast<const Workspace *>(target));
    };
    return command;
}

void revealPluginsFolder(Workspace &workspace)
{
    PluginManager &plugins = workspace.plugins();
    // A folder that cannot be made is asked for all the same: the file manager says what is wrong.
    plugins.createDirectoryIfNeeded();
    FileManager::showItem(QUrl::fromLocalFile(plugins.directory()));
}

// The part of the menu above its divider, made from the window in front as the menu opens;
// each plug-in's submenu fills itself as it opens.
class PluginMenuEntries : public QObject {
public:
    PluginMenuEntries(MainCommands &commands, QMenu &menu) : QObject(&menu), m_commands(commands), m_menu(menu)
    {
        // Before the menu's own refresh, which then greys what was made here.
        connect(&menu, &QMenu::aboutToShow, this, &PluginMenuEntries::rebuild);
    }

    void setDivider(QAction *divider) { m_divider = divider; }

private:
    // What a plug-in's part of the menu is made from.
    struct Source {
        QString id;
        QString name;
        QList<PluginRuntime::Command> commands;
        friend bool operator==(const Source &, const Source &) = default;
    };

    // Made again only when the plug-ins or their commands differ from what it was made from, so
    // that a menu opened again costs no more than showing it.
    void rebuild()
    {
        QList<Source> sources;
        for (const PluginRuntime *runtime : m_commands.current().plugins().runtimes())
            sources.append({runtime->bundle().manifest.id, runtime->bundle().manifest.name, runtime->commands()});
        if (m_isBuilt && sources == m_sources)
            return;
        m_isBuilt = true;
        m_sources = sources;
        m_filled.clear();
        for (QAction *entry : std::as_const(m_entries)) {
            if (QMenu *submenu = entry->menu())
                delete submenu;
            else
                delete entry;
        }
        m_entries.clear();
        if (sources.isEmpty())
            place(m_commands.addItem(m_menu, PluginCommandsText::tr("&No Plugins Loaded"), {}, [] { return false; }, [] {}));
        for (const Source &source : std::as_const(sources))
            addPlugin(source);
    }

    void addPlugin(const Source &source)
    {
        const bool hasCommands = !source.commands.isEmpty();
        QMenu *submenu = m_commands.addSubmenu(m_menu, PluginMenuTitle::display(source.name), [hasCommands] { return hasCommands; });
        submenu->setObjectName(source.id);
        place(submenu->menuAction());
        connect(submenu, &QMenu::aboutToShow, this, [this, submenu, pluginID = source.id] { fill(*submenu, pluginID); });
    }

    // The plug-in's commands as the window in front has them now.
    void fill(QMenu &submenu, const QString &pluginID)
    {
        const PluginRuntime *runtime = m_commands.current().plugins().runtime(pluginID);
        const QList<PluginRuntime::Command> commands = runtime ? runtime->commands() : QList<PluginRuntime::Command>{};
        if (const auto filled = m_filled.constFind(pluginID); filled != m_filled.cend() && *filled == commands)
            return;
        m_filled.insert(pluginID, commands);
        qDeleteAll(submenu.actions());
        // The menu's own refresh is not yet listening the first time this fills.
        const bool enabled = m_commands.whenActiveDocument()();
        for (const PluginRuntime::Command &command : commands) {
            QAction *item = m_commands.addCommand(submenu, runCommandID,
                                                  MainCommands::CommandItem()
                                                      .titled(PluginMenuTitle::display(command.title))
                                                      .withArgument(pluginCommandArgument(command)));
            if (item)
                item->setEnabled(enabled);
        }
    }

    // MainCommands adds at the end; the plug-ins go above the divider.
    void place(QAction *entry)
    {
        m_menu.removeAction(entry);
        m_menu.insertAction(m_divider, entry);
        m_entries.append(entry);
    }

    MainCommands &m_commands;
    QMenu &m_menu;
    QAction *m_divider = nullptr;
    QList<QAction *> m_entries;
    bool m_isBuilt = false;
    QList<Source> m_sources;
    // Each submenu's commands as it was last filled.
    QHash<QString, QList<PluginRuntime::Command>> m_filled;
};

} // namespace

namespace PluginCommands {

void registerCommands(CommandRegistry &registry)
{
    // What the window's own requests for these sheets (a plug-in's settings, the manager's
    // "Get Plugins…") show.
    WindowPlugins::setSheetPresenters(PluginManagerSheet::present, PluginCatalogSheet::present);
    registry.add(runPluginCommand());
    registry.add(WindowCommands::make("PluginCommands", "plugins.getPlugins", "&Get Plugins…", {},
                                      [](Workspace &workspace) { workspace.showPluginCatalog(); }));
    registry.add(WindowCommands::make("PluginCommands", "plugins.manage", "&Manage Plugins…", {},
                                      [](Workspace &workspace) { workspace.showPluginManager(); }));
    registry.add(WindowCommands::make("PluginCommands", "plugins.reload", "&Reload Plugins", {},
                                      [](Workspace &workspace) { workspace.plugins().reload(); }));
    registry.add(WindowCommands::make("PluginCommands", "plugins.install", "&Install Plugin…", {},
                                      [](Workspace &workspace) { workspace.installPluginPanel(); }));
    registry.add(WindowCommands::make("PluginCommands", "plugins.revealFolder",
                                      "Reveal Plugins &Folder in File Manager", {},
                                      revealPluginsFolder));
}

void addMenu(MainCommands &commands, QMenu &plugins)
{
    auto *entries = new PluginMenuEntries(commands, plugins);
    entries->setDivider(plugins.addSeparator());
    commands.addCommands(plugins, {"plugins.getPlugins", "plugins.manage", "plugins.reload", "plugins.install",
                                   "plugins.revealFolder"});
}

} // namespace PluginCommands
