/*
 * Shows the bookmark rows and turns mouse and drag events into signals or drops, leaving the
 * bookmarks themselves to others. A press stores its row and position, and a long enough move then
 * starts a drag of that row. Incoming drags take another path: the spot under the pointer is
 * passed to m_dropTarget, and the BookmarkDrop it returns decides whether the drag is accepted and
 * carries out the drop.
 */
#include "Views/Sidebar/BookmarkTreeView.h"

#include "Views/Sidebar/BookmarkRowDelegate.h"
#include "Views/Sidebar/BookmarkRowModel.h"
#include "Views/Sidebar/SidebarListView.h"

#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QMouseEvent>

BookmarkTreeView::BookmarkTreeView(BookmarkRowModel &model, DropTarget dropTarget, QWidget *parent)
    : QListView(parent), m_model(model), m_dropTarget(std::move(dropTarget))
{
    setObjectName(QStringLiteral("bookmarkTree"));
    setModel(&model);
    setItemDelegate(new BookmarkRowDelegate(this));
    SidebarListView::applySidebarLook(*this);
    setViewportMargins(0, 4, 0, 4);
    setDragEnabled(true);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { emit rowClicked(index.row()); });
    // The point arrives in viewport coordinates, so both the row lookup and the mapping to the
    // screen use the viewport.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = indexAt(at);
        if (index.isValid())
            emit rowMenuRequested(index.row(), viewport()->mapToGlobal(at));
        else
            emit listMenuRequested(viewport()->mapToGlobal(at));
    });
}

QRect BookmarkTreeView::rowRect(int index) const
{
    return visualRect(m_model.index(index));
}

BookmarkDrop BookmarkTreeView::dropAt(const QPoint &position) const
{
    const QModelIndex index = indexAt(position);
    return m_dropTarget(index.isValid() ? std::optional<int>(index.row()) : std::nullopt);
}

void BookmarkTreeView::mousePressEvent(QMouseEvent *event)
{
    // The index is persistent, so it follows its row through insertions and removals and becomes
    // invalid on a model reset, after which no drag can start from this press.
    m_pressed = indexAt(event->position().toPoint());
    m_pressPosition = event->position().toPoint();
    QListView::mousePressEvent(event);
}

void BookmarkTreeView::mouseMoveEvent(QMouseEvent *event)
{
    // The list has no selection of its own, so its own drag (which carries the selected rows)
    // never starts: the pressed row is dragged here.
    if ((event->buttons() & Qt::LeftButton) && m_pressed.isValid()
        && (event->position().toPoint() - m_pressPosition).manhattanLength() >= QApplication::startDragDistance()) {
        // The distance is the sum of both axes: with a start distance of 10, a move of 6 across
        // and 4 down is enough. Forgetting the row afterwards keeps one press from starting a
        // second drag.
        startDrag(Qt::MoveAction);
        m_pressed = QPersistentModelIndex();
        return;
    }
    QListView::mouseMoveEvent(event);
}

void BookmarkTreeView::startDrag(Qt::DropActions)
{
    const QModelIndex index = m_pressed;
    if (!index.isValid())
        return;
    // Starting a drag selects the row, wherever the drag ends.
    emit dragStarted(index.row());
    auto *drag = new QDrag(this);
    // The drag object takes ownership of the data. No row is removed here after a move, unlike in
    // the base class; a change to the tree is left to the drop's handler.
    drag->setMimeData(m_model.mimeData({index}));
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    setState(NoState);
}

bool BookmarkTreeView::acceptDrag(QDropEvent &event)
{
    const QMimeData *data = event.mimeData();
    // The checks run in this order because the later ones read the data or look up the spot. Since
    // enter, move and drop all pass through here, the answer follows the pointer from row to row.
    if (!data || !BookmarkDrop::carriesBookmarks(*data) || !dropAt(event.position().toPoint()).isEnabled) {
        event.ignore();
        return false;
    }
    event.setDropAction(BookmarkDrop::proposedAction(*data));
    event.accept();
    return true;
}

void BookmarkTreeView::dragEnterEvent(QDragEnterEvent *event)
{
    // The base handler is not called, so the model is not asked about the drop and acceptDrag()
    // alone decides.
    acceptDrag(*event);
}

void BookmarkTreeView::dragMoveEvent(QDragMoveEvent *event)
{
    acceptDrag(*event);
}

void BookmarkTreeView::dropEvent(QDropEvent *event)
{
    if (!acceptDrag(*event))
        return;
    // The tree changes once the drag has ended: the rows are rebuilt after the drop.
    if (!dropAt(event->position().toPoint()).perform(*event->mimeData()))
        event->ignore();
}
