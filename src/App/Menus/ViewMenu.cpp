/*
 * Defines the commands that change how a window and its documents are shown, and builds the menu
 * around them. Display preferences come from one table that serves both registration and menu,
 * while panels, previews, appearance and tabs have their own functions. Some state is kept per
 * window in its workspace and chrome, and some in the settings that all windows share; checkmarks
 * and titles read it anew each time they are asked. Choice lists repeat one command with different
 * arguments, while the numbered tabs get a command each. The menu side only names commands by ID,
 * including some that are not registered here.
 */
#include "App/Menus/ViewMenu.h"

#include "App/MainCommands.h"
#include "App/Menus/WindowCommands.h"
#include "Core/Appearance/AppearanceMode.h"
#include "Core/Appearance/Theme.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"
#include "Views/Plugins/PluginMenuTitle.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

#include <QList>

namespace {

// The texts of this menu, translated in a context of their own.
struct ViewMenuText {
    // This context has to stay equal to the one in viewCommand and in registerAppearanceCommands,
    // or titles of the same menu would be looked up in different places.
    Q_DECLARE_TR_FUNCTIONS(ViewMenu)
};

using Rule = MainCommands::Rule;

// Builds a command in this menu's translation context; an omitted rule is passed on empty.
Command viewCommand(const char *id, const char *title, QList<QKeySequence> keys, WindowCommands::Perform perform,
                    WindowCommands::Rule isEnabled = {})
{
    return WindowCommands::make("ViewMenu", id, title, std::move(keys), std::move(perform), std::move(isEnabled));
}

// --- The commands -------------------------------------------------------------------------

// A display switch: a checkmark bound to one preference, the same in every window.
struct Switch {
    // Both strings are held as bare pointers, so they must outlive the entry; the entries here use
    // string literals.
    const char *id;
    const char *title;
    // The getter and setter must belong to the same preference, since the toggle writes back the
    // opposite of what the getter returns.
    bool (AppSettings::*value)() const;
    void (AppSettings::*setValue)(bool);
    // Left empty for a switch that does not depend on another preference.
    WindowCommands::Rule enabled = {};
};

// Turns one table entry into a toggle command with a checkmark that reads the same preference.
void registerSwitch(CommandRegistry &registry, const Switch &item)
{
    // The closures copy the member pointers and hold no reference to the entry. The status bar's
    // entry is a temporary that is gone once the call returns, so a captured reference would
    // dangle.
    registry.add(viewCommand(item.id, item.title, {},
                             [value = item.value, setValue = item.setValue](Workspace &) {
                                 AppSettings &settings = AppSettings::shared();
                                 (settings.*setValue)(!(settings.*value)());
                             },
                             item.enabled)
                     .checkWhen<Workspace>([value = item.value](const Workspace &) {
                         return (AppSettings::shared().*value)();
                     }));
}

// The one list behind both the registration and the menu items. A new entry gets its command and
// its item together, and its place in the list is its place in the menu.
const QList<Switch> &displaySwitches()
{
    // Two opposite rules: wrap indicators are enabled only while lines wrap, virtual space only
    // while they do not. Both read the setting when asked, so toggling word wrap changes which of
    // the two items is enabled.
    static const WindowCommands::Rule wrapping = [](const Workspace &) { return AppSettings::shared().wordWrap(); };
    static const WindowCommands::Rule notWrapping = [](const Workspace &) { return !AppSettings::shared().wordWrap(); };
    // Built on the first call and kept for the program's life, so the reference returned below
    // stays valid.
    static const QList<Switch> switches = {
        {"view.toggleWordWrap", "&Word Wrap", &AppSettings::wordWrap, &AppSettings::setWordWrap},
        {"view.toggleLineNumbers", "Show Line &Numbers", &AppSettings::showLineNumbers, &AppSettings::setShowLineNumbers},
        {"view.toggleInvisibles", "Show Whitespace and &EOL", &AppSettings::showInvisibles,
         &AppSettings::setShowInvisibles},
        {"view.toggleIndentGuides", "Show &Indent Guides", &AppSettings::showIndentGuides,
         &AppSettings::setShowIndentGuides},
        {"view.toggleWrapIndicators", "Show Wrap Indi&cators", &AppSettings::showWrapIndicators,
         &AppSettings::setShowWrapIndicators, wrapping},
        {"view.toggleVirtualSpace", "Virtua&l Space", &AppSettings::virtualSpace, &AppSettings::setVirtualSpace,
         notWrapping},
        {"view.toggleDocumentMap", "Show Document &Map", &AppSettings::showDocumentMap,
         &AppSettings::setShowDocumentMap},
        {"view.toggleCurrentLineHighlight", "Highlight C&urrent Line", &AppSettings::highlightCurrentLine,
         &AppSettings::setHighlightCurrentLine},
    };
    return switches;
}

// Flips the side panel of this window alone, since the state lives in its chrome and not in the
// shared settings.
void toggleSidebar(Workspace &workspace)
{
    WindowChrome &chrome = workspace.chrome();
    chrome.setShowSidebar(!chrome.showSidebar());
}

// The commands for the parts around the editor. The side panel, right dock and toolbar belong to
// the window, while the status bar is a shared preference.
void registerPanelCommands(CommandRegistry &registry)
{
    // Linux has no system sidebar item: this one stands in for it, with the key it has elsewhere,
    // and Ctrl+B besides, the key of the side panel item it once shared the menu with.
    registry.add(viewCommand("view.toggleSidebar", "&Hide Sidebar",
                             {QKeySequence(Qt::CTRL | Qt::META | Qt::Key_S), QKeySequence(Qt::CTRL | Qt::Key_B)},
                             toggleSidebar)
                     .titleWhen<Workspace>([](const Workspace &workspace) {
                         // The title names what the next use will do, so it offers to hide the
                         // panel while the panel is shown.
                         return workspace.chrome().showSidebar() ? ViewMenuText::tr("&Hide Sidebar")
                                                                 : ViewMenuText::tr("S&how Sidebar");
                     }));
    // Only a window with a root folder has a tree to refresh.
    registry.add(viewCommand("view.refreshFolderTree", "&Refresh Folder Tree", {},
                             [](Workspace &workspace) { workspace.folders().refreshFolderTree(); },
                             [](const Workspace &workspace) { return workspace.folders().folderRoot().has_value(); }));
    registry.add(viewCommand("view.toggleRightDock", "Show Right Doc&k", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B)},
                             [](Workspace &workspace) { workspace.toggleRightDock(); })
                     .checkWhen<Workspace>([](const Workspace &workspace) {
                         // The checkmark follows the window's chrome, while the action goes
                         // through the workspace's own toggle.
                         return workspace.chrome().showRightDock();
                     }));
    // This switch is kept out of the displaySwitches table because its item belongs with the
    // panels; in the table it would also appear among the display switches.
    registerSwitch(registry, {"view.toggleStatusBar", "Show &Status Bar", &AppSettings::showStatusBar,
                              &AppSettings::setShowStatusBar});
    // Linux windows offer to hide their toolbar; each window keeps its own choice.
    registry.add(viewCommand("view.toggleToolbar", "Show &Toolbar", {},
                             [](Workspace &workspace) {
                                 WindowChrome &chrome = workspace.chrome();
                                 chrome.setShowToolbar(!chrome.showToolbar());
                             })
                     .checkWhen<Workspace>([](const Workspace &workspace) { return workspace.chrome().showToolbar(); }));
}

// The active document's preview, where a plug-in offers one: each item shows its mode, or the
// source again when the pane already shows that mode.
void registerPreviewCommands(CommandRegistry &registry)
{
    // Being static, the rule can be used inside the lambda below without a capture. It enables
    // both preview items only when the active document has a provider.
    static const WindowCommands::Rule previewable = [](const Workspace &workspace) {
        return workspace.activePreviewProvider().has_value();
    };
    // Builds the command for one preview mode, so that both modes share the same toggle, rule and
    // checkmark and differ only in ID, title, key and mode.
    const auto modeCommand = [](const char *id, const char *title, QKeySequence key, PreviewMode mode) {
        return viewCommand(id, title, {key},
                           [mode](Workspace &workspace) {
                               // With the preview shown, its own item goes back to the source,
                               // while the side-by-side item switches straight to that mode. The
                               // two modes thus exclude each other, and at most one item is
                               // checked.
                               workspace.setPreviewMode(workspace.activePreviewMode() == mode ? PreviewMode::source : mode);
                           },
                           previewable)
            .checkWhen<Workspace>([mode](const Workspace &workspace) { return workspace.activePreviewMode() == mode; });
    };
    // The preview names what it shows the document as ("Preview as Markdown").
    registry.add(modeCommand("view.togglePreview", "Pre&view", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_V), PreviewMode::preview)
                     .titleWhen<Workspace>([](const Workspace &workspace) {
                         // The rule may already have disabled the item when the title is asked
                         // for, so a missing provider is handled here as well and gives the plain
                         // title.
                         const std::optional<PluginPreviewProvider> provider = workspace.activePreviewProvider();
                         return provider ? ViewMenuText::tr("Pre&view as %1").arg(PluginMenuTitle::display(provider->title))
                                         : ViewMenuText::tr("Pre&view");
                     }));
    registry.add(modeCommand("view.toggleSideBySidePreview", "S&ource and Preview Side by Side",
                             QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_V), PreviewMode::sideBySide));
}

// One command serves each list: its argument is the entry chosen.
void registerAppearanceCommands(CommandRegistry &registry)
{
    // These commands are made directly with Command::withArgument and not through viewCommand, so
    // their titles are translated here, at registration, in the same context.
    const auto translated = [](const char *title) { return QCoreApplication::translate("ViewMenu", title); };
    registry.add(Command::withArgument<Workspace>(
        QStringLiteral("view.setAppearance"), translated("&Appearance"),
        [](Workspace &, const QVariant &mode) {
            // An argument that names no known mode yields no value, and the setting then stays as
            // it is.
            if (const std::optional<AppearanceMode> chosen = AppearanceModes::fromRawValue(mode.toString()))
                AppSettings::shared().setAppearance(*chosen);
        },
        [](const Workspace &, const QVariant &mode) {
            // The stored mode is turned into its raw string and compared with the item's argument,
            // so of the entries in the list just the current one is checked.
            return AppearanceModes::rawValue(AppSettings::shared().appearance()) == mode.toString();
        }));
    // Light and dark themes are two separate settings, each with its own command, so choosing one
    // leaves the other alone.
    registry.add(Command::withArgument<Workspace>(
        QStringLiteral("view.setLightTheme"), translated("&Light Theme"),
        [](Workspace &, const QVariant &id) { AppSettings::shared().setLightThemeID(id.toString()); },
        [](const Workspace &, const QVariant &id) { return AppSettings::shared().lightThemeID() == id.toString(); }));
    registry.add(Command::withArgument<Workspace>(
        QStringLiteral("view.setDarkTheme"), translated("&Dark Theme"),
        [](Workspace &, const QVariant &id) { AppSettings::shared().setDarkThemeID(id.toString()); },
        [](const Workspace &, const QVariant &id) { return AppSettings::shared().darkThemeID() == id.toString(); }));
}

// The documents of the active pane, which the numbered commands use for their rules and titles.
// The active index has to be valid for the list of groups, as at() does not accept one outside it.
QList<EditorDocument *> tabsOfActivePane(const Workspace &workspace)
{
    return workspace.documents(workspace.groups().at(workspace.activeGroupIndex()));
}

// The first nine tabs of the active pane, Ctrl+1 to Ctrl+9: a command each, since each has a
// key of its own.
void registerGoToTabCommands(CommandRegistry &registry)
{
    // Has to match the count in addGoToTab, which builds the item IDs from the same numbers. A
    // tenth would not work with the key below, which covers a single digit.
    constexpr int listed = 9;
    for (int number = 1; number <= listed; ++number) {
        const QByteArray id = "view.goToTab" + QByteArray::number(number);
        const QString title = ViewMenuText::tr("Go to Tab %1").arg(number);
        // Qt's digit keys follow one another, so 3 gives Key_0 + 3, which is Key_3. The number is
        // copied into each closure, because the loop variable is gone by the time they run.
        Command command = Command::on<Workspace>(
            QString::fromLatin1(id), title, {QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + number))},
            [number](Workspace &workspace) { workspace.selectTabNumber(number); },
            [number](const Workspace &workspace) { return number <= tabsOfActivePane(workspace).size(); });
        // Named after the tab it goes to, where there is one.
        command.titleWhen<Workspace>([number, title](const Workspace &workspace) {
            // Tab numbers start at 1 and list positions at 0, so number 3 names the tab at index 2
            // and needs at least three tabs; otherwise the numbered title stands. An ampersand is
            // doubled so that Qt shows it instead of taking it as a mnemonic: "a&b.txt" becomes
            // "a&&b.txt".
            const QList<EditorDocument *> tabs = tabsOfActivePane(workspace);
            return number <= tabs.size() ? tabs.at(number - 1)->displayName().replace(u'&', QStringLiteral("&&")) : title;
        });
        // The command is moved into the registry last, once its title rule has been attached.
        registry.add(std::move(command));
    }
}

// --- The items ----------------------------------------------------------------------------

void addSidebarItem(MainCommands &commands, QMenu &view)
{
    commands.addCommand(view, QStringLiteral("view.toggleSidebar"));
}

// Follows the table's order, so the menu can't list a switch that was never registered.
void addDisplaySwitches(MainCommands &commands, QMenu &view)
{
    for (const Switch &item : displaySwitches())
        commands.addCommand(view, QString::fromLatin1(item.id));
}

// Mixes window state and one shared preference, which the user sees as one group of panels. The
// order here is the order shown, and it differs from the order of registration.
void addPanels(MainCommands &commands, QMenu &view)
{
    for (const char *id : {"view.refreshFolderTree", "view.toggleRightDock", "view.toggleToolbar", "view.toggleStatusBar"})
        commands.addCommand(view, QString::fromLatin1(id));
}

void addPreviewModes(MainCommands &commands, QMenu &view)
{
    commands.addCommand(view, QStringLiteral("view.togglePreview"));
    commands.addCommand(view, QStringLiteral("view.toggleSideBySidePreview"));
}

// The zoom items share a submenu: the View menu has more items than letters for their
// mnemonics otherwise.
void addZoom(MainCommands &commands, QMenu &view)
{
    // The submenu is created and owned by the View menu; the reference is only for filling it
    // here.
    QMenu &zoom = *view.addMenu(ViewMenuText::tr("&Zoom"));
    commands.addCommand(zoom, QStringLiteral("editor.zoomIn"));
    commands.addCommand(zoom, QStringLiteral("editor.zoomOut"));
    // The item carries a title of its own, given here in this menu's translation context.
    commands.addCommand(zoom, QStringLiteral("editor.resetZoom"),
                        MainCommands::CommandItem().titled(ViewMenuText::tr("Res&tore Default Zoom")));
}

// A choice list: one checkmark item per entry of command `id`, the stored one checked.
void addChoices(MainCommands &commands, QMenu &menu, const QString &id, const QList<std::pair<QString, QString>> &choices)
{
    // An action group is exclusive by default, so checking one entry unchecks the others. The menu
    // is its parent and deletes it along with itself.
    auto *group = new QActionGroup(&menu);
    // Every entry names the same command and differs only in title and argument. The argument is
    // what the command stores and what its checkmark compares with.
    for (const auto &[title, value] : choices)
        group->addAction(commands.addCommand(menu, id, MainCommands::CommandItem().titled(title).withArgument(value)));
}

// Pairs each theme's name, which is shown, with its ID, which is stored. The order of the two
// matters, because addChoices takes the first as the title.
QList<std::pair<QString, QString>> themeChoices(const QList<Theme> &themes)
{
    QList<std::pair<QString, QString>> choices;
    for (const Theme &theme : themes)
        choices.append({theme.name, theme.id});
    return choices;
}

void addAppearance(MainCommands &commands, QMenu &view)
{
    // The arguments are the raw values that view.setAppearance parses back into a mode. The new
    // submenu is appended to the View menu, and the code below fetches it again as the last
    // action, so nothing may be added to the View menu in between.
    addChoices(commands, *view.addMenu(ViewMenuText::tr("&Appearance")), QStringLiteral("view.setAppearance"),
               {{ViewMenuText::tr("&Follow System"), AppearanceModes::rawValue(AppearanceMode::system)},
                {ViewMenuText::tr("&Light"), AppearanceModes::rawValue(AppearanceMode::light)},
                {ViewMenuText::tr("&Dark"), AppearanceModes::rawValue(AppearanceMode::dark)}});
    // The themes sit with the appearance: the View menu has no letter left for them.
    QMenu &appearance = *view.actions().last()->menu();
    // Separates the choice of mode from the two theme lists, which are submenus with action groups
    // of their own. A checked theme therefore does not uncheck the mode.
    appearance.addSeparator();
    addChoices(commands, *appearance.addMenu(ViewMenuText::tr("Light &Theme")), QStringLiteral("view.setLightTheme"),
               themeChoices(Theme::lightThemes()));
    addChoices(commands, *appearance.addMenu(ViewMenuText::tr("Dar&k Theme")), QStringLiteral("view.setDarkTheme"),
               themeChoices(Theme::darkThemes()));
}

// The items stay while the menu is closed, so that their keys work; opening it shows only those
// with a tab, each named after its tab.
void addGoToTab(MainCommands &commands, QMenu &view)
{
    // The condition passed along is true while the pane has at least one tab. The commands object
    // is captured by reference here and below, so it has to outlive the submenu.
    QMenu &goToTab = *commands.addSubmenu(view, ViewMenuText::tr("&Go to Tab"),
                                          [&commands] { return !commands.paneTabs().isEmpty(); });
    constexpr int listed = 9;
    for (int number = 1; number <= listed; ++number)
        commands.addCommand(goToTab, QStringLiteral("view.goToTab%1").arg(number));
    // The submenu is also the context object of the connection, so the connection ends when the
    // submenu is destroyed.
    QObject::connect(&goToTab, &QMenu::aboutToShow, &goToTab, [&commands, &goToTab] {
        // Counted at each opening, as tabs come and go in between. With three tabs the items at
        // positions 0 to 2 are shown and 3 to 8 hidden. Position stands for tab number only while
        // the submenu holds nothing but these items, so a separator or another item placed before
        // them would shift the count.
        const qsizetype tabs = commands.paneTabs().size();
        for (QAction *item : goToTab.actions())
            item->setVisible(goToTab.actions().indexOf(item) < tabs);
    });
    // Qt does not trigger the shortcut of a hidden action, so every item is made visible again on
    // closing. A tab opened later can then be reached by its key without opening the menu first.
    QObject::connect(&goToTab, &QMenu::aboutToHide, &goToTab, [&goToTab] {
        for (QAction *item : goToTab.actions())
            item->setVisible(true);
    });
}

// History first, then the tabs, with the numbered submenu above the two items that step to a
// neighbouring tab.
void addNavigation(MainCommands &commands, QMenu &view)
{
    commands.addCommand(view, QStringLiteral("view.back"));
    commands.addCommand(view, QStringLiteral("view.forward"));
    view.addSeparator();
    addGoToTab(commands, view);
    commands.addCommand(view, QStringLiteral("view.nextTab"));
    commands.addCommand(view, QStringLiteral("view.previousTab"));
}

// The layouts and what moves between the panes share one submenu, which keeps the View menu
// short enough for a mnemonic on every item.
void addPanes(MainCommands &commands, QMenu &view)
{
    // The IDs are plain literals turned into strings in the loops, and the order of each list is
    // the order shown. The two-row layout stands between separators, apart from the single, column
    // and grid layouts.
    QMenu &layout = *view.addMenu(ViewMenuText::tr("Editor La&yout"));
    for (const char *id : {"view.layout.single", "view.layout.twoColumns", "view.layout.threeColumns",
                           "view.layout.grid"})
        commands.addCommand(layout, QString::fromLatin1(id));
    layout.addSeparator();
    commands.addCommand(layout, QStringLiteral("view.layout.twoRows"));
    layout.addSeparator();
    for (const char *id : {"view.splitEditorRight", "view.focusNextPane", "view.focusPreviousPane",
                           "view.moveTabToNextPane", "view.moveTabToPreviousPane"})
        commands.addCommand(layout, QString::fromLatin1(id));
}

} // namespace

// The status bar switch is registered with the panels, and the table's switches in the loop, so
// each ID is added once.
void registerViewMenuCommands(CommandRegistry &registry)
{
    registerPanelCommands(registry);
    for (const Switch &item : displaySwitches())
        registerSwitch(registry, item);
    registerPreviewCommands(registry);
    registerAppearanceCommands(registry);
    registerGoToTabCommands(registry);
}

// The calls set the order of the groups from top to bottom. Each helper appends to the end of the
// menu and the separators are added here, so a group can be moved by moving its call.
void addViewMenuItems(MainCommands &commands, QMenu &view)
{
    addSidebarItem(commands, view);
    view.addSeparator();
    addDisplaySwitches(commands, view);
    view.addSeparator();
    addPanels(commands, view);
    view.addSeparator();
    addPreviewModes(commands, view);
    view.addSeparator();
    addZoom(commands, view);
    view.addSeparator();
    addAppearance(commands, view);
    view.addSeparator();
    addNavigation(commands, view);
    view.addSeparator();
    addPanes(commands, view);
}
