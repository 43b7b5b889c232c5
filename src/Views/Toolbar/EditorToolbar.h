#pragma once

#include "Core/Toolbar/ToolbarGroup.h"
#include "Platform/NextTurn.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QToolBar>

#include <utility>

class AppSettings;
class AppUpdateChecker;
class EditorDocument;
class QMainWindow;
class Workspace;

// The editor window's toolbar, drawn from the groups of `EditorToolbarModel`: at its leading
// edge Back and Forward, then the pending update's labelled button in an item of its own, and
// in its centre the other groups with a divider before each but the first. It keeps nothing but
// the groups it shows: when the window, the settings, the updater, the clipboard or the active
// editor's undo history or selection change, it asks the model again, at most once per turn,
// and rebuilds its controls only when what they show differs, so that typing, which changes
// none of it after the first key, costs it nothing.
class EditorToolbar : public QToolBar {
    Q_OBJECT

public:
    // Padding at the ends of the leading and the centre items, and between the centre's groups
    // (each side of a divider).
    static constexpr int padding = 10;
    static constexpr int groupSpacing = 12;
    static constexpr int dividerHeight = 15;
    // One row, always as tall: what lies under it lies this much lower than without it.
    static constexpr int height = 32;

    EditorToolbar(Workspace &workspace, AppSettings &settings, AppUpdateChecker *updates, QWidget *parent = nullptr);

    // The groups drawn now.
    const QList<ToolbarGroup> &shownGroups() const { return m_shown; }
    // How often the controls were made, the first time included.
    int rebuildCount() const { return m_rebuilds; }
    // The control of the action with `id`, or the row of the group with `id` by `id` + "Group";
    // none when not shown.
    QWidget *control(const QString &id) const;
    // Asks the model now rather than on the next turn.
    void refreshNow();

    // A toolbar for `workspace` installed as `window`'s, shown while the window's panel layout
    // says so.
    static EditorToolbar *install(QMainWindow &window, Workspace &workspace);

protected:
    void changeEvent(QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void requestRefresh() { m_refresh.request(); }
    void refresh();
    void rebuild(const QList<ToolbarGroup> &groups);
    // Makes again only the controls whose actions differ from the shown ones; false when one
    // of them cannot be found, and nothing was changed.
    bool replaceChanged(const QList<ToolbarGroup> &groups);
    void addItem(QWidget *widget);
    void addDivider();
    void addSpacer();
    // Hooks the undo history and the selection of the active editor, which the window does not
    // announce.
    void followActiveEditor();
    // One of the toolbar's menus is open: rebuilding would take it away under the pointer.
    bool showsMenu();

    QPointer<Workspace> m_workspace;
    QPointer<AppSettings> m_settings;
    QPointer<AppUpdateChecker> m_updates;
    QList<ToolbarGroup> m_shown;
    bool m_isCurrent = false;
    // An installed toolbar makes its controls once the window has first painted, or after this
    // long when no paint comes (a minimised window).
    static constexpr int firstPaintLatestMs = 1000;
    bool m_waitsForFirstPaint = false;
    // The colours the shown controls were tinted in.
    QString m_tints;
    // Whether the shown Undo and Redo are enabled.
    std::pair<bool, bool> m_shownUndo;
    int m_rebuilds = 0;
    QPointer<EditorDocument> m_followedDocument;
    QPointer<QObject> m_followedEditor;
    QList<QMetaObject::Connection> m_editorObservations;
    NextTurn m_refresh;
};
