#include "App/Menus/ViewMenu.h"

#include "App/MainCommands.h"
#include "App/Menus/CommandItems.h"
#include "Core/Appearance/AppearanceMode.h"
#include "Core/Appearance/Theme.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/PaneCommands.h"
#include "Core/Workspace/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"

#include <QAction>
#include <QActionGroup>
#include <QCoreApplication>
#include <QMenu>

#include <initializer_list>

namespace {

// The texts of this menu, translated in a context of their own.
struct ViewMenuText {
    Q_DECLARE_TR_FUNCTIONS(ViewMenu)
};

using Rule = MainCommands::Rule;

// A display switch: a checkmark bound to one preference.
struct Switch {
    const char *title;
    bool (AppSettings::*value)() const;
    void (AppSettings::*setValue)(bool);
    Rule enabled = MainCommands::always();
};

void addSwitch(MainCommands &commands, QMenu &view, const Switch &item)
{
    AppSettings &settings = commands.settings();
    commands.addCheckItem(
        view, ViewMenuText::tr(item.title), QKeySequence(), item.enabled,
        [&settings, value = item.value] { return (settings.*value)(); },
        [&settings, value = item.value, setValue = item.setValue] { (settings.*setValue)(!(settings.*value)()); });
}

void addDisplaySwitches(MainCommands &commands, QMenu &view)
{
    AppSettings &settings = commands.settings();
    const Rule wrapping = [&settings] { return settings.wordWrap(); };
    const Rule notWrapping = [&settings] { return !settings.wordWrap(); };
    for (const Switch &item : std::initializer_list<Switch>{
             {"Word Wrap", &AppSettings::wordWrap, &AppSettings::setWordWrap},
             {"Show Line Numbers", &AppSettings::showLineNumbers, &AppSettings::setShowLineNumbers},
             {"Show Whitespace and EOL", &AppSettings::showInvisibles, &AppSettings::setShowInvisibles},
             {"Show Indent Guides", &AppSettings::showIndentGuides, &AppSettings::setShowIndentGuides},
             {"Show Wrap Indicators", &AppSettings::showWrapIndicators, &AppSettings::setShowWrapIndicators, wrapping},
             {"Virtual Space", &AppSettings::virtualSpace, &AppSettings::setVirtualSpace, notWrapping},
             {"Show Document Map", &AppSettings::showDocumentMap, &AppSettings::setShowDocumentMap},
             {"Highlight Current Line", &AppSettings::highlightCurrentLine, &AppSettings::setHighlightCurrentLine},
         })
        addSwitch(commands, view, item);
}

// Linux has no system sidebar item: this one stands in for it, with the key it has elsewhere.
void addSidebarItem(MainCommands &commands, QMenu &view)
{
    QAction *sidebar
        = commands.addItem(view, ViewMenuText::tr("Hide Sidebar"), QKeySequence(Qt::CTRL | Qt::META | Qt::Key_S),
                           MainCommands::always(), [&commands] {
                               WindowChrome &chrome = commands.current().chrome();
                               chrome.setShowSidebar(!chrome.showSidebar());
                           });
    commands.setTitleRule(sidebar, [&commands] {
        return commands.current().chrome().showSidebar() ? ViewMenuText::tr("Hide Sidebar")
                                                         : ViewMenuText::tr("Show Sidebar");
    });
}

void addPanels(MainCommands &commands, QMenu &view)
{
    commands.addItem(
        view, ViewMenuText::tr("Refresh Folder Tree"), QKeySequence(),
        [&commands] { return commands.current().folderRoot().has_value(); },
        [&commands] { commands.current().refreshFolderTree(); });
    commands.addCheckItem(
        view, ViewMenuText::tr("Show Side Panel"), QKeySequence(Qt::CTRL | Qt::Key_B), MainCommands::always(),
        [&commands] { return commands.current().chrome().showSidebar(); },
        [&commands] {
            WindowChrome &chrome = commands.current().chrome();
            chrome.setShowSidebar(!chrome.showSidebar());
        });
    commands.addCheckItem(
        view, ViewMenuText::tr("Show Right Dock"), QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_B), MainCommands::always(),
        [&commands] { return commands.current().chrome().showRightDock(); },
        [&commands] { commands.current().toggleRightDock(); });
    addSwitch(commands, view, {"Show Status Bar", &AppSettings::showStatusBar, &AppSettings::setShowStatusBar});
}

void addZoom(MainCommands &commands, QMenu &view)
{
    AppSettings &settings = commands.settings();
    // Ctrl+= too: "+" is Shift+= on most keyboards, and the editor answers to both.
    QAction *zoomIn = commands.addItem(view, ViewMenuText::tr("Zoom In"), QKeySequence(Qt::CTRL | Qt::Key_Plus),
                                       MainCommands::always(), [&settings] { settings.zoom(1); });
    zoomIn->setShortcuts({QKeySequence(Qt::CTRL | Qt::Key_Plus), QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    commands.addItem(view, ViewMenuText::tr("Zoom Out"), QKeySequence(Qt::CTRL | Qt::Key_Minus), MainCommands::always(),
                     [&settings] { settings.zoom(-1); });
    commands.addItem(view, ViewMenuText::tr("Restore Default Zoom"), QKeySequence(Qt::CTRL | Qt::Key_0),
                     MainCommands::always(), [&settings] { settings.setFontSize(AppSettings::defaultFontSize); });
}

// A choice list: one checkmark item per value, the stored one checked.
template <typename Value>
void addChoices(MainCommands &commands, QMenu &menu, const QList<std::pair<QString, Value>> &choices,
                std::function<Value()> stored, std::function<void(const Value &)> store)
{
    auto *group = new QActionGroup(&menu);
    for (const auto &[title, value] : choices) {
        group->addAction(commands.addCheckItem(
            menu, title, QKeySequence(), MainCommands::always(), [stored, value] { return stored() == value; },
            [store, value] { store(value); }));
    }
}

void addAppearance(MainCommands &commands, QMenu &view)
{
    AppSettings &settings = commands.settings();
    addChoices<AppearanceMode>(
        commands, *view.addMenu(ViewMenuText::tr("Appearance")),
        {{ViewMenuText::tr("Follow System"), AppearanceMode::system},
         {ViewMenuText::tr("Light"), AppearanceMode::light},
         {ViewMenuText::tr("Dark"), AppearanceMode::dark}},
        [&settings] { return settings.appearance(); },
        [&settings](const AppearanceMode &mode) { settings.setAppearance(mode); });
    const auto themeChoices = [](const QList<Theme> &themes) {
        QList<std::pair<QString, QString>> choices;
        for (const Theme &theme : themes)
            choices.append({theme.name, theme.id});
        return choices;
    };
    addChoices<QString>(
        commands, *view.addMenu(ViewMenuText::tr("Light Theme")), themeChoices(Theme::lightThemes()),
        [&settings] { return settings.lightThemeID(); },
        [&settings](const QString &id) { settings.setLightThemeID(id); });
    addChoices<QString>(
        commands, *view.addMenu(ViewMenuText::tr("Dark Theme")), themeChoices(Theme::darkThemes()),
        [&settings] { return settings.darkThemeID(); },
        [&settings](const QString &id) { settings.setDarkThemeID(id); });
}

// The window's pane, tab and history commands run on the workspace of the window in front.
void addPaneItem(MainCommands &commands, QMenu &menu, const char *id, const QKeySequence &key = {})
{
    CommandItems::add(commands, menu, QString::fromLatin1(id), key,
                      [&commands]() -> QObject * { return &commands.current(); });
}

// The first nine tabs of the active pane, Ctrl+1 to Ctrl+9. The items stay while the menu is
// closed, so that their keys work; opening it shows only those with a tab.
void addGoToTab(MainCommands &commands, QMenu &view)
{
    QMenu &goToTab = *commands.addSubmenu(view, ViewMenuText::tr("Go to Tab"),
                                          [&commands] { return !commands.paneTabs().isEmpty(); });
    constexpr int listed = 9;
    for (int number = 1; number <= listed; ++number) {
        const Rule hasTab = [&commands, number] { return number <= commands.paneTabs().size(); };
        QAction *item = commands.addItem(goToTab, QString::number(number),
                                         QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_0 + number)), hasTab,
                                         [&commands, number] { commands.current().selectTabNumber(number); });
        commands.setTitleRule(item, [&commands, number] {
            const QList<EditorDocument *> tabs = commands.paneTabs();
            return number <= tabs.size() ? tabs.at(number - 1)->displayName().replace(u'&', QStringLiteral("&&")) : QString();
        });
    }
    QObject::connect(&goToTab, &QMenu::aboutToShow, &goToTab, [&commands, &goToTab] {
        const qsizetype tabs = commands.paneTabs().size();
        for (QAction *item : goToTab.actions())
            item->setVisible(goToTab.actions().indexOf(item) < tabs);
    });
    QObject::connect(&goToTab, &QMenu::aboutToHide, &goToTab, [&goToTab] {
        for (QAction *item : goToTab.actions())
            item->setVisible(true);
    });
}

void addNavigation(MainCommands &commands, QMenu &view)
{
    addPaneItem(commands, view, "view.back", QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    addPaneItem(commands, view, "view.forward", QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    view.addSeparator();
    addGoToTab(commands, view);
    addPaneItem(commands, view, "view.nextTab", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketRight));
    addPaneItem(commands, view, "view.previousTab", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_BracketLeft));
}

void addPanes(MainCommands &commands, QMenu &view)
{
    QMenu &layout = *view.addMenu(ViewMenuText::tr("Editor Layout"));
    addPaneItem(commands, layout, "view.layout.single", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_1));
    addPaneItem(commands, layout, "view.layout.twoColumns", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_2));
    addPaneItem(commands, layout, "view.layout.threeColumns", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_3));
    addPaneItem(commands, layout, "view.layout.grid", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_4));
    layout.addSeparator();
    addPaneItem(commands, layout, "view.layout.twoRows");
    addPaneItem(commands, view, "view.splitEditorRight", QKeySequence(Qt::CTRL | Qt::Key_Backslash));
    addPaneItem(commands, view, "view.focusNextPane", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Right));
    addPaneItem(commands, view, "view.focusPreviousPane", QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_Left));
    addPaneItem(commands, view, "view.moveTabToNextPane", QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Right));
    addPaneItem(commands, view, "view.moveTabToPreviousPane",
                QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_Left));
}

} // namespace

void addViewMenuItems(MainCommands &commands, QMenu &view)
{
    CommandRegistry::shared().including(registerPaneCommands);
    addSidebarItem(commands, view);
    view.addSeparator();
    addDisplaySwitches(commands, view);
    view.addSeparator();
    addPanels(commands, view);
    view.addSeparator();
    addZoom(commands, view);
    view.addSeparator();
    addAppearance(commands, view);
    view.addSeparator();
    addNavigation(commands, view);
    view.addSeparator();
    addPanes(commands, view);
}
