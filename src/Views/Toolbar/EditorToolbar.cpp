/*
 * Draws a tool bar from the groups of actions the toolbar model computes, and remakes controls
 * only where these differ from what is shown. Changes in the workspace, settings, updates,
 * clipboard and active editor ask for a refresh, which compares the new groups with `m_shown` and
 * either swaps single controls or rebuilds the bar. A refresh backs out while the first paint is
 * awaited, the bar is hidden or one of its menus is open. Controls are deleted through the event
 * loop, so a swapped one is marked retired and skipped when looked up by name.
 */
#include "Views/Toolbar/EditorToolbar.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Toolbar/EditorToolbarModel.h"
#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/EditorSession.h"
#include "Platform/LogCategories.h"
#include "Views/FirstPaint.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Toolbar/ToolbarControls.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QHBoxLayout>
#include <QLayout>
#include <QMainWindow>
#include <QMenu>
#include <QWidgetAction>

#include <algorithm>

namespace {

// A line between two of the centre's groups, with the groups' spacing on either side.
QWidget *divider(QWidget *parent)
{
    // The margins lie inside this widget because the bar's own layout has a spacing of 0.
    auto *gap = new QWidget(parent);
    gap->setObjectName(QStringLiteral("divider"));
    auto *layout = new QHBoxLayout(gap);
    layout->setContentsMargins(EditorToolbar::groupSpacing, 0, EditorToolbar::groupSpacing, 0);
    layout->setSpacing(0);
    auto *line = new QWidget(gap);
    line->setFixedSize(1, EditorToolbar::dividerHeight);
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    // A quarter of the way from the bar's colour to its text's: seen, not loud, and solid.
    const QColor bar = parent->palette().color(QPalette::Window);
    // Each channel is mixed by itself: a bar at 0.8 and text at 0 give 0.8 + (0 - 0.8) * 0.25 =
    // 0.6.
    const QColor text = parent->palette().color(QPalette::WindowText);
    palette.setColor(QPalette::Window, QColor::fromRgbF(bar.redF() + (text.redF() - bar.redF()) * 0.25,
                                                        bar.greenF() + (text.greenF() - bar.greenF()) * 0.25,
                                                        bar.blueF() + (text.blueF() - bar.blueF()) * 0.25));
    line->setPalette(palette);
    layout->addWidget(line, 0, Qt::AlignVCenter);
    return gap;
}

// Whether `now` holds the same controls in the same places as `shown`, each maybe in another
// state.
bool sameLayout(const QList<ToolbarGroup> &now, const QList<ToolbarGroup> &shown)
{
    // Lengths and order must match as well, and replaceChanged relies on that to use the same
    // indexes in both lists. A label that appears or goes is another layout; a label whose text
    // changes is not.
    return std::ranges::equal(now, shown, [](const ToolbarGroup &left, const ToolbarGroup &right) {
        return left.id == right.id
               && std::ranges::equal(left.actions, right.actions, [](const ToolbarAction &a, const ToolbarAction &b) {
                      return a.id == b.id && a.kind.kind == b.kind.kind && a.label.has_value() == b.label.has_value();
                  });
    });
}

// Whether Undo and Redo are offered in `groups`.
std::pair<bool, bool> shownUndo(const QList<ToolbarGroup> &groups)
{
    // Both flags start as false, so groups without these actions count as offering neither.
    std::pair<bool, bool> shown;
    for (const ToolbarGroup &group : groups)
        for (const ToolbarAction &action : group.actions) {
            if (action.id == u"undo")
                shown.first = action.isEnabled;
            else if (action.id == u"redo")
                shown.second = action.isEnabled;
        }
    return shown;
}

} // namespace

EditorToolbar::EditorToolbar(Workspace &workspace, AppSettings &settings, AppUpdateChecker *updates, QWidget *parent)
    : QToolBar(parent)
    , m_workspace(&workspace)
    , m_settings(&settings)
    , m_updates(updates)
    , m_refresh(this, [this] { refresh(); })
{
    setObjectName(QStringLiteral("editorToolbar"));
    setWindowTitle(tr("Toolbar"));
    setMovable(false);
    setFloatable(false);
    // Shown and hidden from the View menu, which keeps the choice per window; the main
    // window's own toolbar menu would not.
    setContextMenuPolicy(Qt::PreventContextMenu);
    toggleViewAction()->setVisible(false);
    setIconSize(QSize(ToolbarControls::iconSize, ToolbarControls::iconSize));
    layout()->setSpacing(0);
    // Fixed before there are any controls, so that their arrival does not move what lies below the
    // bar.
    setFixedHeight(height);

    connect(&workspace, &Workspace::changed, this, &EditorToolbar::requestRefresh);
    connect(&settings, &AppSettings::changed, this, &EditorToolbar::requestRefresh);
    if (updates)
        connect(updates, &AppUpdateChecker::stateChanged, this, &EditorToolbar::requestRefresh);
    // Paste follows the clipboard's changes, and the clipboard is asked nothing in between.
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        connect(clipboard, &QClipboard::dataChanged, this, &EditorToolbar::requestRefresh);
    // On the next turn, or as it shows if that comes first: a window that starts with its
    // toolbar hidden makes no controls at all.
    requestRefresh();
}

// Finds a control by object name at any depth. Until a swapped control is deleted, two children
// can have the same name, and the retired mark tells the old one from the new.
QWidget *EditorToolbar::control(const QString &id) const
{
    const QList<QWidget *> found = findChildren<QWidget *>(id);
    for (QWidget *widget : found)
        if (!widget->property("halvenorRetired").toBool())
            return widget;
    return nullptr;
}

// Skips the wait for the next turn but not the conditions in refresh: a hidden bar or an open menu
// still leaves the controls as they are.
void EditorToolbar::refreshNow()
{
    refresh();
}

EditorToolbar *EditorToolbar::install(QMainWindow &window, Workspace &workspace)
{
    auto *toolbar = new EditorToolbar(workspace, AppSettings::shared(), &AppUpdateChecker::shared(), &window);
    window.addToolBar(Qt::TopToolBarArea, toolbar);
    // The window shows its text first; the bar, as tall from the start, gets its controls on
    // the turn after.
    toolbar->m_waitsForFirstPaint = true;
    FirstPaint::watch(
        window,
        [toolbar] {
            toolbar->m_waitsForFirstPaint = false;
            toolbar->refresh();
        },
        {}, firstPaintLatestMs);
    // Visibility is set after the wait for the first paint has begun: the show event refreshes
    // directly and would otherwise make the controls too early.
    WindowChrome &chrome = workspace.chrome();
    toolbar->setVisible(chrome.showToolbar());
    connect(&chrome, &WindowChrome::showToolbarChanged, toolbar,
            [toolbar, &chrome] { toolbar->setVisible(chrome.showToolbar()); });
    return toolbar;
}

void EditorToolbar::refresh()
{
    // A hidden toolbar follows nothing; it catches up as it shows.
    if (m_waitsForFirstPaint || !m_workspace || !m_settings || (parentWidget() && !isVisibleTo(parentWidget())))
        return;
    // Comes before the menu check, so the connections move to the new active editor even while the
    // controls have to wait.
    followActiveEditor();
    if (showsMenu()) {
        // Once the menu closes.
        return;
    }
    // `m_isCurrent` is false when the controls are out of date though their groups may be equal,
    // as after a change of style or tints; then neither the early return nor the swap applies.
    QList<ToolbarGroup> groups = EditorToolbarModel::groups(*m_workspace, *m_settings, m_updates.data());
    if (m_isCurrent && groups == m_shown)
        return;
    // Where only some controls changed (the first key enables Undo), only those are made again.
    if (!m_isCurrent || !sameLayout(groups, m_shown) || !replaceChanged(groups))
        rebuild(groups);
    // What is drawn is recorded only after the drawing, since replaceChanged still compares with
    // the old `m_shown`. The undo flags are read before `groups` is moved from.
    m_tints = ToolbarControls::tints(palette());
    m_shownUndo = shownUndo(groups);
    m_shown = std::move(groups);
    m_isCurrent = true;
}

// Lays out, from the left, one row of the joined leading groups, the leading group that stands
// alone, a spacer, the centre's groups with dividers between them, and a second spacer.
void EditorToolbar::rebuild(const QList<ToolbarGroup> &groups)
{
    ++m_rebuilds;
    qCDebug(lcToolbar) << "Rebuilt the toolbar" << m_rebuilds;
    // Painting stops until the last item is in, so the bar is not seen half filled.
    setUpdatesEnabled(false);
    // actions() returns a copy of the list, so items can be removed while looping. Each widget
    // action owns its default widget, and the old row goes with it.
    for (QAction *item : actions()) {
        removeAction(item);
        if (auto *widgetAction = qobject_cast<QWidgetAction *>(item); widgetAction && widgetAction->defaultWidget())
            widgetAction->defaultWidget()->setProperty("halvenorRetired", true);
        // A control may be the sender of what led here; it goes once the event loop is back.
        item->deleteLater();
    }
    QList<ToolbarGroup> leading;
    std::ranges::copy_if(groups, std::back_inserter(leading), [](const ToolbarGroup &group) {
        return group.isLeading && !group.standsAlone;
    });
    ToolbarGroup navigation{u"leading"_qs, tr("Navigation"), true, false, {}};
    for (const ToolbarGroup &group : std::as_const(leading))
        navigation.actions += group.actions;
    addItem(ToolbarControls::row(navigation, padding, this));
    if (const auto alone = std::ranges::find_if(groups, [](const ToolbarGroup &group) {
            return group.isLeading && group.standsAlone;
        });
        alone != groups.end())
        addItem(ToolbarControls::row(*alone, 0, this));
    addSpacer();
    // The centre row before the current one; while null, the next row is the first, which gets no
    // divider and takes the left padding.
    QWidget *last = nullptr;
    for (const ToolbarGroup &group : groups) {
        if (group.isLeading)
            continue;
        if (last)
            addDivider();
        // The centre's padding at its two ends.
        QWidget *row = ToolbarControls::row(group, 0, this);
        row->layout()->setContentsMargins(last ? 0 : padding, 0, 0, 0);
        addItem(row);
        last = row;
    }
    // Which row is last is known only after the loop. Its left margin is kept because a lone row
    // is both ends at once and needs the padding on both sides.
    if (last)
        last->layout()->setContentsMargins(last->layout()->contentsMargins().left(), 0, padding, 0);
    // Both spacers expand, so the room left over is shared between the two sides of the centre.
    addSpacer();
    setUpdatesEnabled(true);
}

// Swaps changed controls where they stand. `groups` must have passed sameLayout against `m_shown`,
// which is read at the same indexes without a check. Returns false when a control or its layout is
// not found, and the caller then rebuilds.
bool EditorToolbar::replaceChanged(const QList<ToolbarGroup> &groups)
{
    // Collected in full before the first swap, so a false return leaves the bar untouched. The
    // pointers lead into `groups`, which must not change meanwhile.
    QList<std::pair<QWidget *, const ToolbarAction *>> changed;
    for (qsizetype group = 0; group < groups.size(); ++group)
        for (qsizetype at = 0; at < groups[group].actions.size(); ++at) {
            const ToolbarAction &action = groups[group].actions[at];
            if (action == m_shown[group].actions[at])
                continue;
            QWidget *old = control(action.id);
            if (!old || !old->parentWidget() || !old->parentWidget()->layout())
                return false;
            changed.append({old, &action});
        }
    ++m_rebuilds;
    qCDebug(lcToolbar) << "Remade" << changed.size() << "controls of the toolbar" << m_rebuilds;
    for (const auto &[old, action] : std::as_const(changed)) {
        QWidget *row = old->parentWidget();
        QWidget *made = ToolbarControls::control(*action, row);
        // replaceWidget hands back the old layout item, which is the caller's to delete; the old
        // widget is not deleted with it.
        delete row->layout()->replaceWidget(old, made);
        old->setProperty("halvenorRetired", true);
        // Out of the layout but still a child of the row until the event loop deletes it, it would
        // otherwise stay drawn there beside the new control.
        old->hide();
        old->deleteLater();
    }
    return true;
}

void EditorToolbar::addItem(QWidget *widget)
{
    addWidget(widget);
}

void EditorToolbar::addDivider()
{
    addWidget(divider(this));
}

void EditorToolbar::addSpacer()
{
    // An empty widget that takes up whatever width the rows leave.
    auto *spacer = new QWidget(this);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    addWidget(spacer);
}

// Moves the connections to the document and editor that are active now. Needs `m_workspace`, which
// refresh has checked.
void EditorToolbar::followActiveEditor()
{
    EditorDocument *document = m_workspace->activeDocument();
    QObject *editor = nullptr;
    // A document may have several sessions; the one in the active pane counts. A session of
    // another type leaves `editor` null.
    if (document)
        for (const std::unique_ptr<DocumentSession> &session : document->sessions())
            if (session->paneID() == m_workspace->activeGroupID())
                editor = dynamic_cast<EditorSession *>(session.get());
    // Both are compared, since the same document can become active in another pane with a
    // selection of its own. Returning here also keeps repeated refreshes from adding connections.
    if (document == m_followedDocument && editor == m_followedEditor)
        return;
    // Without this, documents and editors left behind would go on asking for refreshes.
    for (const QMetaObject::Connection &connection : std::as_const(m_editorObservations))
        disconnect(connection);
    m_editorObservations.clear();
    m_followedDocument = document;
    m_followedEditor = editor;
    // Every keystroke changes the history; only its two flags are shown.
    if (document)
        m_editorObservations << connect(&document->documentUndoManager(), &UndoManager::changed, this,
                                        [this, undo = &document->documentUndoManager()] {
                                            // Compares with what was last drawn: the first edit
                                            // makes canUndo true against a shown false and asks
                                            // for a refresh; once Undo is drawn as enabled,
                                            // further typing asks for none.
                                            if (undo->canUndo() != m_shownUndo.first
                                                || undo->canRedo() != m_shownUndo.second)
                                                requestRefresh();
                                        });
    if (auto *session = qobject_cast<EditorSession *>(editor))
        m_editorObservations << connect(session, &EditorSession::selectionCharactersChanged, this,
                                        &EditorToolbar::requestRefresh);
}

// Does more than answer: when the open popup belongs to the bar, it also arranges a refresh for
// when that popup goes, which makes up for the one the caller gives up.
bool EditorToolbar::showsMenu()
{
    QWidget *popup = QApplication::activePopupWidget();
    // Starts at the popup and climbs its parents, so a menu nested in a control's menu counts too.
    for (QWidget *widget = popup; widget; widget = widget->parentWidget())
        if (widget == this) {
            // Refreshes can come repeatedly while one menu is open; unique connections keep them
            // from piling up. A popup that is no QMenu has no aboutToHide, so its destruction is
            // the signal.
            connect(popup, &QObject::destroyed, this, &EditorToolbar::requestRefresh, Qt::UniqueConnection);
            if (auto *menu = qobject_cast<QMenu *>(popup))
                connect(menu, &QMenu::aboutToHide, this, &EditorToolbar::requestRefresh, Qt::UniqueConnection);
            return true;
        }
    return false;
}

void EditorToolbar::showEvent(QShowEvent *event)
{
    // Refreshes directly rather than by request, so the changes missed while hidden are in the bar
    // as it shows.
    QToolBar::showEvent(event);
    refresh();
}

void EditorToolbar::changeEvent(QEvent *event)
{
    QToolBar::changeEvent(event);
    switch (event->type()) {
    // A new style can bring its own spacing, so the 0 from the constructor is set again, and the
    // controls are remade even when their groups are equal.
    case QEvent::StyleChange:
        layout()->setSpacing(0);
        m_isCurrent = false;
        requestRefresh();
        break;
    case QEvent::PaletteChange:
    case QEvent::ApplicationPaletteChange:
        // The icons are tinted from the palette: new colours need new controls.
        if (ToolbarControls::tints(palette()) != m_tints) {
            m_isCurrent = false;
            requestRefresh();
        }
        break;
    default:
        break;
    }
}
