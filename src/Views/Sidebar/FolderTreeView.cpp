/*
 * Shows the window's folders and keeps the tree in step with the workspace, which owns what is
 * selected, expanded and asked to be revealed. Clicks, keys and drops are passed to the workspace;
 * its signals then come back here and change the rows, so input handlers do not expand or select
 * rows themselves. Folders list in the background, so a row may not exist yet when it is wanted:
 * expansion is applied again as rows arrive, and a reveal waits and retries. Most handlers test
 * m_workspace first, because the view can outlive it.
 */
#include "Views/Sidebar/FolderTreeView.h"

#include "Core/Workspace/Workspace.h"

#include "Core/Find/PathKey.h"
#include "Core/Window/TextPromptPresenter.h"
#include "Views/Sidebar/FolderTreeContextMenu.h"
#include "Views/Sidebar/FolderTreeModel.h"
#include "Views/Sidebar/FolderTreeRowDelegate.h"
#include "Views/TextPromptDialog.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QTimer>

namespace {

// How often, and how far apart, a reveal looks for its row while the folders above it list.
constexpr int revealAttempts = 9;
constexpr int revealIntervalMs = 50;

// The delegate asks this for each row it paints, so the plain comparisons come first. With
// "/a/x.txt" selected, "/a/y.txt" stops at the name test, while "/b/x.txt" goes on to
// canonicalPath. The selected path is compared as it stands, so it has to be in canonical form for
// that last test to match.
bool isSelectedRow(Workspace &workspace, const QModelIndex &index)
{
    const std::optional<QString> selected = workspace.folders().selectedSidebarPath();
    if (!selected)
        return false;
    const QUrl url = index.data(FolderTreeModel::PathRole).toString().isEmpty()
                         ? QUrl()
                         : QUrl::fromLocalFile(index.data(FolderTreeModel::PathRole).toString());
    const QString path = url.path();
    if (path == *selected)
        return true;
    // Only a row of the same name can be the same item reached another way.
    if (url.fileName() != QFileInfo(*selected).fileName())
        return false;
    return PathKey::canonicalPath(url) == *selected;
}

} // namespace

// Callers may use this only while m_workspace is set; there is no test here.
Workspace &FolderTreeView::workspace() const
{
    return *m_workspace;
}

FolderTreeView::FolderTreeView(Workspace &workspace, QWidget *parent)
    : QTreeView(parent), m_workspace(&workspace), m_model(new FolderTreeModel(workspace, this)),
      m_prompts(std::make_unique<TextPromptDialog>(this))
{
    setObjectName(QStringLiteral("folderTree"));
    setModel(m_model);
    setHeaderHidden(true);
    setUniformRowHeights(true);
    // The view's own selection stays unused: the delegate draws the highlight from the workspace's
    // selected path, and followSelection() moves just the current index.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // click() already toggles a folder, so expanding on a double click as well would toggle it
    // once too often.
    setExpandsOnDoubleClick(false);
    setIndentation(12);
    setMouseTracking(true);
    // Makes the viewport repaint as the pointer enters and leaves, which the delegate's hover
    // background depends on.
    viewport()->setAttribute(Qt::WA_Hover);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setItemDelegate(new FolderTreeRowDelegate(
        [this](const QModelIndex &index) { return m_workspace && isSelectedRow(*m_workspace, index); },
        [this](const QModelIndex &index) { return isExpanded(index); }, this));
    // The workspace gets a plain pointer to an object this view owns, so the destructor has to
    // take it back.
    workspace.setTextPromptPresenter(m_prompts.get());

    // The new rows start collapsed while m_shownExpanded still holds their paths, so
    // followExpansion() would pass over them. The whole expansion is applied instead.
    connect(&workspace.folders(), &WindowFolders::workspaceFoldersChanged, this, [this] {
        m_model->resetRoots();
        followAllExpansion();
        m_refresh.request();
    });
    connect(&workspace.folders(), &WindowFolders::expandedFoldersChanged, this, [this] { m_refresh.request(); });
    connect(&workspace, &Workspace::changed, this, [this] { m_marksAndSelection.request(); });
    connect(&workspace.folders(), &WindowFolders::folderRefreshTokenChanged, this, [this] {
        m_model->reloadExpanded();
        followAllExpansion();
        m_refresh.request();
    });
    connect(&workspace.folders(), &WindowFolders::revealRequestChanged, this, &FolderTreeView::followRevealRequest);
    // A reveal or a highlight waiting for rows finds them once the listings are in.
    connect(m_model, &FolderTreeModel::listingsSettled, this, [this] {
        m_refresh.request();
        followRevealRequest();
    });
    // These must be connected before the first followAllExpansion() below, since opening a row is
    // what makes the model list it.
    connect(this, &QTreeView::collapsed, m_model, &FolderTreeModel::noteCollapsed);
    connect(this, &QTreeView::expanded, m_model, &FolderTreeModel::noteExpanded);
    // Rows arrive a run at a time; the folders among them open as the workspace has them.
    connect(m_model, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex &parent, int first, int last) {
        if (m_workspace && (!parent.isValid() || isExpanded(parent)))
            for (int row = first; row <= last && m_model->entry(m_model->index(row, 0, parent)).isDirectory; ++row)
                expandWithin(m_model->index(row, 0, parent));
    });
    followAllExpansion();
    followSelection();
    // A reveal asked for while the sidebar was still to be made.
    followRevealRequest();
}

FolderTreeView::~FolderTreeView()
{
    if (m_workspace)
        m_workspace->setTextPromptPresenter(nullptr);
}

// Return and the keypad's Enter both mean open. An empty result tells keyPressEvent() to pass the
// key on.
std::optional<WindowFolders::FolderTreeKey> FolderTreeView::treeKey(int key)
{
    switch (key) {
    case Qt::Key_Up:
        return WindowFolders::FolderTreeKey::up;
    case Qt::Key_Down:
        return WindowFolders::FolderTreeKey::down;
    case Qt::Key_Left:
        return WindowFolders::FolderTreeKey::left;
    case Qt::Key_Right:
        return WindowFolders::FolderTreeKey::right;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return WindowFolders::FolderTreeKey::open;
    default:
        return std::nullopt;
    }
}

void FolderTreeView::reload(const QModelIndex &index)
{
    // The rows that stay are gone through at once by expandWithin(); rows the new listing adds
    // later are opened by the rowsInserted handler.
    m_model->reload(index);
    expandWithin(index);
    m_refresh.request();
}

// --- Following the workspace ----------------------------------------------------------------

void FolderTreeView::followExpansion()
{
    if (!m_workspace)
        return;
    const QSet<QString> &wanted = m_workspace->folders().expandedFolders;
    // Only what changed since the last turn is looked up, so that opening one folder of a large
    // open tree costs that folder, not the tree.
    for (const QString &path : m_shownExpanded)
        if (!wanted.contains(path))
            if (const QModelIndex index = m_model->indexForPath(path); index.isValid())
                setExpanded(index, false);
    for (const QString &path : wanted)
        if (!m_shownExpanded.contains(path))
            if (const QModelIndex index = m_model->indexForPath(path); index.isValid())
                expandWithin(index);
    // Paths without a loaded row are recorded too. If "/a/b" is wanted before "/a" has listed,
    // nothing opens now, and the rowsInserted handler opens it when its row arrives.
    m_shownExpanded = wanted;
}

void FolderTreeView::followAllExpansion()
{
    for (int row = 0; row < m_model->rowCount(); ++row)
        expandWithin(m_model->index(row, 0));
    if (m_workspace)
        m_shownExpanded = m_workspace->folders().expandedFolders;
}

// Opens the folder when the workspace has it open, and so on down through what it lists.
void FolderTreeView::expandWithin(const QModelIndex &folder)
{
    // A list of pending folders takes the place of recursion, so a deep tree does not use up the
    // call stack.
    QList<QModelIndex> pending{folder};
    while (!pending.isEmpty()) {
        const QModelIndex index = pending.takeLast();
        if (!index.data(FolderTreeModel::IsDirectoryRole).toBool())
            continue;
        const bool wanted = m_workspace->folders().isFolderExpanded(index.data(FolderTreeModel::PathRole).toString());
        // Opening emits expanded(), which can start a listing in the model. The folder may then
        // have no rows for the loop below, and they are handled as they are inserted.
        if (wanted != isExpanded(index))
            setExpanded(index, wanted);
        // Nothing under a closed folder is visited. Folders inside it that the workspace has open
        // are dealt with when it opens.
        if (!wanted)
            continue;
        // Folders come first among the rows; the files after them have nothing to open.
        for (int row = 0; row < m_model->rowCount(index); ++row) {
            const QModelIndex child = m_model->index(row, 0, index);
            if (!child.data(FolderTreeModel::IsDirectoryRole).toBool())
                break;
            pending << child;
        }
    }
}

void FolderTreeView::followSelection()
{
    if (!m_workspace)
        return;
    // With nothing selected, or a selected row that is not loaded, the index is invalid and the
    // current index is cleared.
    const std::optional<QUrl> row = m_workspace->folders().selectedFolderTreeRow();
    const QModelIndex index = row ? m_model->indexForPath(row->path()) : QModelIndex();
    if (index != currentIndex())
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::NoUpdate);
    // Needed even when the current index stays the same: the highlight comes from a predicate, so
    // the view cannot tell that it changed.
    viewport()->update();
}

void FolderTreeView::followMarksAndSelection()
{
    m_model->refreshMarks();
    followSelection();
}

void FolderTreeView::followRevealRequest()
{
    if (m_workspace && m_workspace->folders().revealRequest())
        scrollToReveal(revealAttempts);
}

// Looks for the row, and tries again later if it is not there. With no listing under way, 9
// attempts mean 8 waits of 50 ms, so it gives up after about 400 ms. Finding the row and giving up
// both clear the request, which also stops any other retry still pending for it.
void FolderTreeView::scrollToReveal(int attemptsLeft)
{
    if (!m_workspace || !m_workspace->folders().revealRequest())
        return;
    const WindowFolders::RevealRequest request = *m_workspace->folders().revealRequest();
    // Opens the folders above the row first, since a row under a folder that has not listed cannot
    // be found.
    followExpansion();
    const QModelIndex index = m_model->indexForPath(request.path);
    if (index.isValid() || attemptsLeft <= 1) {
        if (index.isValid()) {
            followSelection();
            scrollTo(index, request.centred ? QAbstractItemView::PositionAtCenter : QAbstractItemView::EnsureVisible);
        }
        m_workspace->folders().setRevealRequest(std::nullopt);
        return;
    }
    // While folders are still listing, the wait does not count against the attempts.
    const int next = m_model->isListing() ? attemptsLeft : attemptsLeft - 1;
    // The token ties the retry to its request. If another request has replaced it by the time the
    // timer fires, this chain ends and the newer one runs on its own.
    QTimer::singleShot(revealIntervalMs, this, [this, next, token = request.token] {
        if (m_workspace && m_workspace->folders().revealRequest() && m_workspace->folders().revealRequest()->token == token)
            scrollToReveal(next);
    });
}

// --- Mouse and keys -------------------------------------------------------------------------

void FolderTreeView::click(const QModelIndex &index)
{
    if (!m_workspace || !index.isValid())
        return;
    const FileTreeEntry entry = m_model->entry(index);
    if (entry.isDirectory) {
        m_workspace->folders().selectSidebarItem(entry.url, false);
        // Changes the workspace's set and not the view; the row opens or closes when
        // expandedFoldersChanged comes back.
        m_workspace->folders().setFolderExpanded(entry.url.path(), !m_workspace->folders().isFolderExpanded(entry.url.path()));
        return;
    }
    // A binary file can be selected but is not opened from here.
    const bool opens = entry.kind != FileKind::binary;
    m_workspace->folders().selectSidebarItem(entry.url, opens);
    if (!opens) {
        m_refresh.request();
        return;
    }
    m_workspace->openFromSidebar(entry.url);
}

// The base class is not called, so its own handling of presses, such as toggling at the branch
// arrow, does not run beside click(). That is why focus is set by hand. A press of another button
// clears m_pressed, so its release cannot count as a click.
void FolderTreeView::mousePressEvent(QMouseEvent *event)
{
    setFocus(Qt::MouseFocusReason);
    m_pressed = event->button() == Qt::LeftButton ? indexAt(event->position().toPoint()) : QModelIndex();
    m_pressPosition = event->position().toPoint();
    event->accept();
}

void FolderTreeView::mouseMoveEvent(QMouseEvent *event)
{
    // The distance is the sum of both axes: with a drag distance of 10, a move of 6 across and 4
    // down starts the drag.
    if (m_pressed.isValid() && (event->buttons() & Qt::LeftButton) &&
        (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        startDrag(Qt::CopyAction | Qt::MoveAction);
        // Cleared after startDrag(), which reads it, so that a release following the drag is not
        // taken for a click.
        m_pressed = QModelIndex();
        return;
    }
    QTreeView::mouseMoveEvent(event);
}

void FolderTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    const QModelIndex released = indexAt(event->position().toPoint());
    // Pressing on one row and releasing on another does nothing.
    if (event->button() == Qt::LeftButton && m_pressed.isValid() && released == m_pressed)
        click(released);
    m_pressed = QModelIndex();
    event->accept();
}

void FolderTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The first click already opened or toggled the row; the second press starts a new click.
    mousePressEvent(event);
}

void FolderTreeView::keyPressEvent(QKeyEvent *event)
{
    // The keypad flag is masked out because keypad Enter carries it, as do the arrow keys on
    // macOS; otherwise they would count as modified keys.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const std::optional<WindowFolders::FolderTreeKey> key = modifiers == Qt::NoModifier ? treeKey(event->key()) : std::nullopt;
    if (!key || !m_workspace) {
        // Goes past QTreeView to QWidget, so the view's own navigation and type-to-search stay
        // out, and the ignored key travels on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    m_workspace->folders().pressInFolderTree(*key);
    event->accept();
}

void FolderTreeView::focusInEvent(QFocusEvent *event)
{
    QTreeView::focusInEvent(event);
    if (m_workspace)
        m_workspace->folders().setFolderTreeHasKeyboard(true);
}

void FolderTreeView::focusOutEvent(QFocusEvent *event)
{
    QTreeView::focusOutEvent(event);
    if (m_workspace)
        m_workspace->folders().setFolderTreeHasKeyboard(false);
}

void FolderTreeView::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid() || !m_workspace)
        return;
    // popup() returns at once, so the menu has to live on the heap; it deletes itself when closed,
    // or goes with the view if that is destroyed first.
    QMenu *menu = FolderTreeContextMenu::build(*this, index, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- Dragging and dropping ------------------------------------------------------------------

void FolderTreeView::startDrag(Qt::DropActions supportedActions)
{
    if (!m_pressed.isValid())
        return;
    auto *drag = new QDrag(this);
    // Carries the pressed row alone, as the view has no selection to drag. The drag takes
    // ownership of the data.
    drag->setMimeData(m_model->mimeData({m_pressed}));
    // The tree itself never removes the row: the workspace has moved or copied the item.
    drag->exec(supportedActions, Qt::CopyAction);
}

// A folder takes the drop itself and a file stands for the folder around it: "/a/b.txt" gives
// "/a". The index must be valid.
QUrl FolderTreeView::dropTarget(const QModelIndex &index) const
{
    const FileTreeEntry entry = m_model->entry(index);
    if (entry.isDirectory)
        return entry.url;
    return QUrl::fromLocalFile(QFileInfo(entry.url.toLocalFile()).absolutePath());
}

void FolderTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    // Judges just the kind of data; whether there is a row under the pointer is decided in
    // dragMoveEvent().
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
    else
        event->ignore();
}

void FolderTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // The empty space below the rows is not a target, because no folder could be derived from it.
    if (!event->mimeData()->hasUrls() || !index.isValid()) {
        event->ignore();
        return;
    }
    // Never a move as far as the source can tell: a file manager must not delete what was
    // copied in, and the tree moves its own items itself.
    event->setDropAction(Qt::CopyAction);
    event->accept();
}

void FolderTreeView::dropEvent(QDropEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!m_workspace || !index.isValid() || !event->mimeData()->hasUrls()) {
        event->ignore();
        return;
    }
    // Read before the drop, which may change the rows and leave the index out of date.
    const FileTreeEntry entry = m_model->entry(index);
    const bool dropped = m_workspace->dropSidebarItems(event->mimeData()->urls(), dropTarget(index));
    // Opens a folder that was dropped on, so the new items can be seen. For a file the surrounding
    // folder is already open, or its row would not have been under the pointer.
    if (dropped && entry.isDirectory)
        m_workspace->folders().setFolderExpanded(entry.url.path(), true);
    event->setDropAction(Qt::CopyAction);
    if (dropped)
        event->accept();
    else
        event->ignore();
}
