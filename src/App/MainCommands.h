#pragma once

#include <QKeySequence>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>
#include <initializer_list>

class AppSettings;
class CodeTextView;
struct Command;
class EditorDocument;
class EditorSession;
class HalvenorApp;
class QAction;
class QMainWindow;
class QMenu;
class Workspace;
class WorkspaceRegistry;
struct LanguageDefinition;

// The menu bar of one editor window: its menus in their order and the rules every item
// follows. Each group of items lives in its own file under App/Menus and adds itself through
// `addCommand`: every fixed item runs a command of the shared registry by its id, with the
// title and keys the registry holds, so that keys, menus, plug-ins and the editor-tools server
// reach the same commands.
//
// Items act on the window in front (`WorkspaceRegistry::current`), looked up when an item is
// chosen, never when the menu is built, so that building a menu makes nothing. Titles,
// checkmarks and enabled states are computed afresh each time a menu opens. A key works only
// while its item's rule holds: a closed menu keeps its actions enabled so that keys reach
// them, and the rule is asked again when the action runs.
class MainCommands : public QObject {
    Q_OBJECT

public:
    using Rule = std::function<bool()>;
    using TitleRule = std::function<QString()>;

    MainCommands(HalvenorApp &app, QMainWindow &window);
    ~MainCommands() override;

    HalvenorApp &app() const { return m_app; }
    QMainWindow &window() const { return m_window; }
    WorkspaceRegistry &windows() const;
    AppSettings &settings() const;

    // The workspace of the window in front.
    Workspace &current() const;
    // Its active document, if any.
    EditorDocument *activeDocument() const;
    // The text view of the active document in the active pane; none without an active
    // document. It makes the pane's editor session when there is none yet, so call it only in
    // actions: a rule that asks for it would make sessions by opening a menu. Rules ask
    // `whenActiveDocument()` instead, since a session can always be made for that document.
    CodeTextView *textView() const;
    // The editor session behind `textView()`, made as it is: for actions only.
    EditorSession *session() const;
    // The same text view when the pane's editor exists already; never makes one, so rules and
    // titles may ask for it.
    CodeTextView *existingTextView() const;
    // The active document's language; plain text without one.
    const LanguageDefinition &language() const;
    // The documents of the active pane, in tab order.
    QList<EditorDocument *> paneTabs() const;

    // How an item shows a registered command, where the menu differs from the command's own.
    struct CommandItem {
        // The menu's title; none takes the command's.
        QString title;
        // The entry of a list, for a command that takes one.
        QVariant argument;
        // Replaces the command's own rule: for commands on the text view, whose own rules would
        // need the view, which a rule must not make.
        Rule enabled;
        Rule checked;
        // A key the text view answers to alone, which would mean something else outside it:
        // the item shows it, as every item shows its command's key, but the key does not act
        // through the item while the menu is closed.
        bool keyOfTheViewAlone = false;

        CommandItem titled(QString value) const;
        CommandItem withArgument(QVariant value) const;
        CommandItem enabledWhen(Rule value) const;
        CommandItem checkedWhen(Rule value) const;
        CommandItem keyOfTheView() const;
    };

    // An item running registered command `id` on the window in front: on its workspace where
    // the command acts on one, else on the text view of its active document (made when chosen,
    // nothing without a document). Unless `item` says otherwise, the command's rules grey,
    // check and title it, and a command on the workspace takes the item all its keys, a
    // command on the text view only its first: the view answers to the others while it has
    // the keyboard.
    // An unknown id adds nothing.
    QAction *addCommand(QMenu &menu, const QString &id, CommandItem item);
    QAction *addCommand(QMenu &menu, const QString &id);
    // One item per command, in order, each as the command itself shows it.
    void addCommands(QMenu &menu, std::initializer_list<const char *> ids);
    // The id of the command `action` runs; none for the entries of the rebuilt lists.
    static QString commandID(const QAction &action);
    static QVariant commandArgument(const QAction &action);
    // Marks `action` as running command `id`, for items that reach the command's target their
    // own way.
    static void markCommand(QAction &action, const QString &id, const QVariant &argument = {});

    // An item of `menu`. `enabled` decides both the greyed state when the menu opens and
    // whether choosing it (or its key) runs `action`.
    QAction *addItem(QMenu &menu, const QString &title, const QKeySequence &key, Rule enabled,
                     std::function<void()> action);
    // A title chosen each time the menu opens, for an item whose title follows what its target
    // holds and whose target is no command's (the standard Edit items on a line edit). A
    // command's own title that follows the state belongs in its `titleOn`.
    void setTitleRule(QAction *action, TitleRule title);
    // A submenu whose items `fill` makes afresh each time it opens, after the fixed items
    // added to it as it is built, which stay (and whose keys work while it is closed); greyed
    // out unless `enabled` holds.
    QMenu *addRebuiltMenu(QMenu &menu, const QString &title, std::function<void(QMenu &)> fill, Rule enabled = always());
    // A submenu of fixed items added with `addItem`, whose keys work while it is closed;
    // greyed out unless `enabled` holds when `menu` opens.
    QMenu *addSubmenu(QMenu &menu, const QString &title, Rule enabled = always());

    static Rule always();
    // Holds while the window in front has an active document.
    Rule whenActiveDocument() const;

    // Every action of the menu bar with a key, for the test that no key means two things.
    QList<QAction *> actionsWithKeys() const;

private:
    struct ItemRules {
        Rule enabled;
        Rule checked;
        TitleRule title;
    };

    void build();
    // What `command` acts on in the window in front; only an action may make the text view.
    QObject *targetOf(const Command &command, bool forAction) const;
    void watch(QMenu &menu);
    void refresh(QMenu &menu);
    static void releaseKeys(QMenu &menu);

    HalvenorApp &m_app;
    QMainWindow &m_window;
    QHash<QAction *, ItemRules> m_rules;
    // This window's workspace, which tells the commands on a workspace from those on the view.
    Workspace *m_ownWorkspace = nullptr;
};
