#pragma once

#include <QKeySequence>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class AppSettings;
class CodeTextView;
class EditorDocument;
class HalvenorApp;
class QAction;
class QMainWindow;
class QMenu;
class Workspace;
class WorkspaceRegistry;
struct LanguageDefinition;

// The menu bar of one editor window: its menus in their order and the rules every item
// follows. Each group of items lives in its own file under App/Menus and adds itself through
// `addItem` and its kin.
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
    // document.
    CodeTextView *textView() const;
    // The active document's language; plain text without one.
    const LanguageDefinition &language() const;
    // The documents of the active pane, in tab order.
    QList<EditorDocument *> paneTabs() const;

    // An item of `menu`. `enabled` decides both the greyed state when the menu opens and
    // whether choosing it (or its key) runs `action`.
    QAction *addItem(QMenu &menu, const QString &title, const QKeySequence &key, Rule enabled,
                     std::function<void()> action);
    // An item with a checkmark that `checked` gives each time the menu opens.
    QAction *addCheckItem(QMenu &menu, const QString &title, const QKeySequence &key, Rule enabled, Rule checked,
                          std::function<void()> action);
    // A title that follows the state ("Show …" or "Hide …"), chosen each time the menu opens.
    void setTitleRule(QAction *action, TitleRule title);
    // A submenu whose items `fill` makes afresh each time it opens; greyed out unless
    // `enabled` holds.
    QMenu *addRebuiltMenu(QMenu &menu, const QString &title, std::function<void(QMenu &)> fill, Rule enabled = always());

    static Rule always();
    // Holds while the window in front has an active document.
    Rule whenActiveDocument() const;

    // Every action of the menu bar with a key, for the test that no key means two things.
    QList<QAction *> actionsWithKeys() const;

    // editview
    // A submenu of fixed items (whose keys work while it is closed), greyed out unless
    // `enabled` holds.
    QMenu *addSubmenu(QMenu &menu, const QString &title, Rule enabled);

private:
    struct ItemRules {
        Rule enabled;
        Rule checked;
        TitleRule title;
    };

    void build();
    void watch(QMenu &menu);
    void refresh(QMenu &menu);
    static void releaseKeys(QMenu &menu);

    HalvenorApp &m_app;
    QMainWindow &m_window;
    QHash<QAction *, ItemRules> m_rules;
};
