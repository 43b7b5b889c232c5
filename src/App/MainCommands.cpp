/*
 * Fills a window's menu bar and keeps its items in step with the state they act on. An item comes
 * from the shared command registry by its ID, or from a title and a closure, and is entered in a
 * table of rules for enabling, checking and titling. A menu asks those rules as it opens and
 * enables everything again as it closes, so that shortcuts keep working; the enabling rule is then
 * asked once more when an item runs. Targets are looked up at that moment through the registry's
 * current workspace, not fixed when the menus are built.
 */
#include "App/MainCommands.h"

#include "App/EditorWindowView.h"
#include "App/HalvenorApp.h"
#include "App/Menus/EditMenu.h"
#include "App/Menus/FileMenu.h"
#include "App/Menus/FormatCommands.h"
#include "App/Menus/HelpMenu.h"
#include "App/Menus/PluginCommands.h"
#include "App/Menus/SearchMenu.h"
#include "App/Menus/TerminalMenu.h"
#include "App/Menus/ViewMenu.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSession.h"
#include "Platform/CommandRegistry.h"
#include "Platform/LogCategories.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

MainCommands::MainCommands(HalvenorApp &app, QMainWindow &window)
    : QObject(&window),
      m_app(app),
      m_window(window)
{
    // addCommand() reads this while build() runs, so it has to be set first.
    if (auto *editorWindow = qobject_cast<EditorWindowView *>(&window))
        m_ownWorkspace = &editorWindow->workspace();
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
    EditorSession *editor = session();
    return editor ? editor->textView() : nullptr;
}

// Looks only through the sessions the document already holds, where textView() goes through
// EditorSession::in(). Null when no document is active or the active pane has no editor session
// for it.
CodeTextView *MainCommands::existingTextView() const
{
    Workspace &workspace = current();
    EditorDocument *document = workspace.activeDocument();
    if (!document)
        return nullptr;
    for (const std::unique_ptr<DocumentSession> &session : document->sessions())
        if (session->paneID() == workspace.activeGroupID())
            if (auto *editor = dynamic_cast<EditorSession *>(session.get()))
                return editor->textView();
    return nullptr;
}

EditorSession *MainCommands::session() const
{
    Workspace &workspace = current();
    EditorDocument *document = workspace.activeDocument();
    return document ? EditorSession::in(*document, workspace.activeGroupID()) : nullptr;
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

namespace {

const char *const commandIDProperty = "halvenorCommandID";
const char *const commandArgumentProperty = "halvenorCommandArgument";

} // namespace

// The workspace comes first if the command acts on it, otherwise the text view. Rules that only
// show state pass false for `forAction`, so that opening a menu looks at no editor but one already
// there.
QObject *MainCommands::targetOf(const Command &command, bool forAction) const
{
    Workspace &workspace = current();
    if (command.actsOn(&workspace))
        return &workspace;
    return forAction ? textView() : existingTextView();
}

QAction *MainCommands::addCommand(QMenu &menu, const QString &id, CommandItem item)
{
    // The closures below keep this pointer as long as the item lives, so the registry must not
    // move or drop a command once menus are built.
    const Command *command = CommandRegistry::shared().find(id);
    if (!command) {
        qCWarning(lcCommands, "No command \"%s\" is registered for the menu", qPrintable(id));
        return nullptr;
    }
    // The window's own workspace serves here only to learn what kind of target the command takes;
    // the rules and the action ask current() again. Without one, no command counts as a workspace
    // command.
    const bool onWorkspace = m_ownWorkspace && command->actsOn(m_ownWorkspace);
    // The item's own rule wins, then the command's answer for the current workspace. A text view
    // command with neither stays enabled even with no editor open, and running it then does
    // nothing.
    Rule enabled = item.enabled;
    if (!enabled && onWorkspace)
        enabled = [this, command] { return command->isEnabled(&current()); };
    else if (!enabled)
        enabled = always();
    QAction *action = addItem(menu, item.title.isEmpty() ? command->title : item.title, {}, std::move(enabled),
                              [this, command, argument = item.argument] {
                                  if (QObject *target = targetOf(*command, true))
                                      command->perform(target, argument);
                              });
    // A workspace command answers to all its keys, another only to its first: with two shortcuts,
    // a text view command's item gets one. An empty list stays empty.
    action->setShortcuts(onWorkspace ? command->shortcuts : command->shortcuts.mid(0, 1));
    // Bound to the menu, the key reaches the item only while the menu has the keyboard; the
    // text view answers to it itself.
    if (item.keyOfTheViewAlone)
        action->setShortcutContext(Qt::WidgetShortcut);
    Rule checked = item.checked;
    if (!checked && command->checkedOn) {
        checked = [this, command, argument = item.argument] {
            return command->isChecked(targetOf(*command, false), argument);
        };
    }
    if (checked) {
        action->setCheckable(true);
        // addItem() has already entered the action, so this completes its rules. A fresh entry
        // would hold an empty enabling rule, which refresh() calls without a check.
        m_rules[action].checked = std::move(checked);
    }
    // A title given with the item is fixed; only an item without one follows the command's
    // changing title.
    if (item.title.isEmpty() && command->titleOn)
        m_rules[action].title = [this, command] { return command->titleFor(targetOf(*command, false)); };
    markCommand(*action, id, item.argument);
    return action;
}

// This and the four methods after it change a copy and leave the original alone, so calls can be
// chained and one item can be the start of several.
MainCommands::CommandItem MainCommands::CommandItem::titled(QString value) const
{
    CommandItem item = *this;
    item.title = std::move(value);
    return item;
}

MainCommands::CommandItem MainCommands::CommandItem::withArgument(QVariant value) const
{
    CommandItem item = *this;
    item.argument = std::move(value);
    return item;
}

MainCommands::CommandItem MainCommands::CommandItem::enabledWhen(Rule value) const
{
    CommandItem item = *this;
    item.enabled = std::move(value);
    return item;
}

MainCommands::CommandItem MainCommands::CommandItem::checkedWhen(Rule value) const
{
    CommandItem item = *this;
    item.checked = std::move(value);
    return item;
}

MainCommands::CommandItem MainCommands::CommandItem::keyOfTheView() const
{
    CommandItem item = *this;
    item.keyOfTheViewAlone = true;
    return item;
}

void MainCommands::addCommands(QMenu &menu, std::initializer_list<const char *> ids)
{
    for (const char *id : ids)
        addCommand(menu, QString::fromLatin1(id));
}

QAction *MainCommands::addCommand(QMenu &menu, const QString &id)
{
    return addCommand(menu, id, CommandItem{});
}

// Empty for an action that no command made, since the property was then never set.
QString MainCommands::commandID(const QAction &action)
{
    return action.property(commandIDProperty).toString();
}

QVariant MainCommands::commandArgument(const QAction &action)
{
    return action.property(commandArgumentProperty);
}

void MainCommands::markCommand(QAction &action, const QString &id, const QVariant &argument)
{
    action.setProperty(commandIDProperty, id);
    action.setProperty(commandArgumentProperty, argument);
}

// `enabled` must hold a function: it is called without a check at each opening of the menu and
// each trigger.
QAction *MainCommands::addItem(QMenu &menu, const QString &title, const QKeySequence &key, Rule enabled,
                               std::function<void()> action)
{
    watch(menu);
    QAction *item = menu.addAction(title);
    item->setShortcut(key);
    m_rules.insert(item, ItemRules{enabled, {}, {}});
    // The rule is asked again here because a closed menu's items are all enabled, and a key may
    // arrive long after the menu last opened.
    connect(item, &QAction::triggered, this, [enabled, action = std::move(action)] {
        if (enabled())
            action();
    });
    // Rebuilt menus delete their items, and actionsWithKeys() reads through every pointer in the
    // table, so no entry may outlive its action.
    connect(item, &QObject::destroyed, this, [this, item] { m_rules.remove(item); });
    return item;
}

void MainCommands::setTitleRule(QAction *action, TitleRule title)
{
    // An action without an entry, such as the null from an unknown command ID, is passed over;
    // indexing would add an entry with no enabling rule.
    if (m_rules.contains(action))
        m_rules[action].title = std::move(title);
}

namespace {

const char *const rebuiltProperty = "halvenorRebuilt";

// Takes out what the last fill made, and leaves the fixed items at the head.
void removeRebuiltItems(QMenu &menu)
{
    for (QAction *action : menu.actions()) {
        if (!action->property(rebuiltProperty).toBool())
            continue;
        // Taking an action out does not delete it. A submenu owns its entry, so deleting the
        // submenu removes both; an action with another parent is only taken out and stays with its
        // owner.
        menu.removeAction(action);
        if (QMenu *submenu = action->menu(); submenu && submenu->parent() == &menu)
            delete submenu;
        else if (action->parent() == &menu)
            delete action;
    }
}

} // namespace

QMenu *MainCommands::addRebuiltMenu(QMenu &menu, const QString &title, std::function<void(QMenu &)> fill, Rule enabled)
{
    QMenu *submenu = addSubmenu(menu, title, std::move(enabled));
    connect(submenu, &QMenu::aboutToShow, this, [submenu, fill = std::move(fill)] {
        removeRebuiltItems(*submenu);
        // Whatever survives the clearing counts as fixed, and only what the fill adds is marked.
        // With two fixed items and a fill that adds five, the next opening removes the five and
        // keeps the two.
        const QList<QAction *> fixed = submenu->actions();
        fill(*submenu);
        for (QAction *action : submenu->actions())
            if (!fixed.contains(action))
                action->setProperty(rebuiltProperty, true);
    });
    return submenu;
}

QMenu *MainCommands::addSubmenu(QMenu &menu, const QString &title, Rule enabled)
{
    watch(menu);
    QMenu *submenu = menu.addMenu(title);
    // The rule belongs to the submenu's entry in the parent menu, so it is asked when the parent
    // opens.
    QAction *submenuAction = submenu->menuAction();
    m_rules.insert(submenuAction, ItemRules{std::move(enabled), {}, {}});
    connect(submenuAction, &QObject::destroyed, this, [this, submenuAction] { m_rules.remove(submenuAction); });
    return submenu;
}

// Goes by the table of rules, so an action put into a menu directly is left out even if it has a
// key.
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
    QMenu *terminal = bar->addMenu(tr("&Terminal"));
    QMenu *encoding = bar->addMenu(tr("E&ncoding"));
    QMenu *language = bar->addMenu(tr("&Language"));
    QMenu *plugins = bar->addMenu(tr("&Plugins"));
    QMenu *help = bar->addMenu(tr("&Help"));
    // All menus are on the bar before the first is filled, so the order of these calls does not
    // show there: View is filled after Terminal yet stands third.
    addFileMenuItems(*this, *file);
    addEditMenuItems(*this, *edit);
    addSearchMenuItems(*this, *search);
    addTerminalMenuItems(*this, *terminal);
    addViewMenuItems(*this, *view);
    FormatCommands::addMenus(*this, *encoding, *language);
    PluginCommands::addMenu(*this, *plugins);
    addHelpMenuItems(*this, *help);
}

void MainCommands::watch(QMenu &menu)
{
    // Each added item comes through here; the mark keeps a menu of ten items from being refreshed
    // ten times per opening.
    if (menu.property("halvenorWatched").toBool())
        return;
    menu.setProperty("halvenorWatched", true);
    connect(&menu, &QMenu::aboutToShow, this, [this, &menu] { refresh(menu); });
    connect(&menu, &QMenu::aboutToHide, this, [&menu] { releaseKeys(menu); });
}

void MainCommands::refresh(QMenu &menu)
{
    for (QAction *action : menu.actions()) {
        // Separators and actions added directly have no rules and keep their state.
        auto rules = m_rules.constFind(action);
        if (rules == m_rules.cend())
            continue;
        action->setEnabled(rules->enabled());
        // Setting the check mark emits toggled, not triggered, so showing the state does not run
        // the command.
        if (rules->checked)
            action->setChecked(rules->checked());
        if (rules->title)
            action->setText(rules->title());
    }
}

// Covers actions without rules too: a disabled state set directly on an action lasts only until
// its menu closes, and a lasting one has to come from a rule.
void MainCommands::releaseKeys(QMenu &menu)
{
    // A greyed item's key would stay dead until the menu opened again; the rule is asked
    // again when the action runs instead.
    for (QAction *action : menu.actions())
        action->setEnabled(true);
}
