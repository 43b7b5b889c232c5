#include "App/MainCommands.h"

#include "App/HalvenorApp.h"
#include "App/Menus/EditMenu.h"
#include "App/Menus/FileMenu.h"
#include "App/Menus/FormatCommands.h"
#include "App/Menus/SearchMenu.h"
#include "App/Menus/ViewMenu.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Editor/EditorSession.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

MainCommands::MainCommands(HalvenorApp &app, QMainWindow &window)
    : QObject(&window),
      m_app(app),
      m_window(window)
{
    build();
}

MainCommands::~MainCommands() = default;

WorkspaceRegistry &MainCommands::windows() const
{
    return m_app.windows();
}

AppSettings &MainCommands::settings() const
{
    return AppSettings::shared();
}

Workspace &MainCommands::current() const
{
    return windows().current();
}

EditorDocument *MainCommands::activeDocument() const
{
    return current().activeDocument();
}

CodeTextView *MainCommands::textView() const
{
    Workspace &workspace = current();
    EditorDocument *document = workspace.activeDocument();
    if (!document)
        return nullptr;
    EditorSession *session = EditorSession::in(*document, workspace.activeGroupID());
    return session ? session->textView() : nullptr;
}

const LanguageDefinition &MainCommands::language() const
{
    EditorDocument *document = activeDocument();
    return document ? document->language() : LanguageDefinition::plainText();
}

QList<EditorDocument *> MainCommands::paneTabs() const
{
    Workspace &workspace = current();
    return workspace.documents(workspace.groups().at(workspace.activeGroupIndex()));
}

MainCommands::Rule MainCommands::always()
{
    return [] { return true; };
}

MainCommands::Rule MainCommands::whenActiveDocument() const
{
    return [this] { return activeDocument() != nullptr; };
}

QAction *MainCommands::addItem(QMenu &menu, const QString &title, const QKeySequence &key, Rule enabled,
                               std::function<void()> action)
{
    watch(menu);
    QAction *item = menu.addAction(title);
    item->setShortcut(key);
    m_rules.insert(item, ItemRules{enabled, {}, {}});
    connect(item, &QAction::triggered, this, [enabled, action = std::move(action)] {
        if (enabled())
            action();
    });
    connect(item, &QObject::destroyed, this, [this, item] { m_rules.remove(item); });
    return item;
}

QAction *MainCommands::addCheckItem(QMenu &menu, const QString &title, const QKeySequence &key, Rule enabled,
                                    Rule checked, std::function<void()> action)
{
    QAction *item = addItem(menu, title, key, std::move(enabled), std::move(action));
    item->setCheckable(true);
    m_rules[item].checked = std::move(checked);
    return item;
}

void MainCommands::setTitleRule(QAction *action, TitleRule title)
{
    if (m_rules.contains(action))
        m_rules[action].title = std::move(title);
}

QMenu *MainCommands::addRebuiltMenu(QMenu &menu, const QString &title, std::function<void(QMenu &)> fill, Rule enabled)
{
    watch(menu);
    QMenu *submenu = menu.addMenu(title);
    m_rules.insert(submenu->menuAction(), ItemRules{std::move(enabled), {}, {}});
    QAction *submenuAction = submenu->menuAction();
    connect(submenuAction, &QObject::destroyed, this, [this, submenuAction] { m_rules.remove(submenuAction); });
    connect(submenu, &QMenu::aboutToShow, this, [submenu, fill = std::move(fill)] {
        submenu->clear();
        fill(*submenu);
    });
    return submenu;
}

QList<QAction *> MainCommands::actionsWithKeys() const
{
    QList<QAction *> actions;
    for (QAction *action : m_rules.keys())
        if (!action->shortcut().isEmpty())
            actions.append(action);
    return actions;
}

void MainCommands::build()
{
    QMenuBar *bar = m_window.menuBar();
    QMenu *file = bar->addMenu(tr("&File"));
    QMenu *edit = bar->addMenu(tr("&Edit"));
    QMenu *view = bar->addMenu(tr("&View"));
    QMenu *search = bar->addMenu(tr("&Search"));
    QMenu *encoding = bar->addMenu(tr("E&ncoding"));
    QMenu *language = bar->addMenu(tr("&Language"));
    addFileMenuItems(*this, *file);
    addEditMenuItems(*this, *edit);
    addSearchMenuItems(*this, *search);
    addViewMenuItems(*this, *view);
    FormatCommands::addMenus(*this, *encoding, *language);
}

void MainCommands::watch(QMenu &menu)
{
    if (menu.property("halvenorWatched").toBool())
        return;
    menu.setProperty("halvenorWatched", true);
    connect(&menu, &QMenu::aboutToShow, this, [this, &menu] { refresh(menu); });
    connect(&menu, &QMenu::aboutToHide, this, [&menu] { releaseKeys(menu); });
}

void MainCommands::refresh(QMenu &menu)
{
    for (QAction *action : menu.actions()) {
        auto rules = m_rules.constFind(action);
        if (rules == m_rules.cend())
            continue;
        action->setEnabled(rules->enabled());
        if (rules->checked)
            action->setChecked(rules->checked());
        if (rules->title)
            action->setText(rules->title());
    }
}

void MainCommands::releaseKeys(QMenu &menu)
{
    // A greyed item's key would stay dead until the menu opened again; the rule is asked
    // again when the action runs instead.
    for (QAction *action : menu.actions())
        action->setEnabled(true);
}

// editview
QMenu *MainCommands::addSubmenu(QMenu &menu, const QString &title, Rule enabled)
{
    watch(menu);
    QMenu *submenu = menu.addMenu(title);
    QAction *submenuAction = submenu->menuAction();
    m_rules.insert(submenuAction, ItemRules{std::move(enabled), {}, {}});
    connect(submenuAction, &QObject::destroyed, this, [this, submenuAction] { m_rules.remove(submenuAction); });
    return submenu;
}
