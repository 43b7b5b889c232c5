#pragma once

#include "Views/Sidebar/BookmarkDrop.h"

#include <QListView>

#include <functional>

class BookmarkRowModel;

// The list of the bookmarks panel: its rows in the sidebar's look, without a selection of its
// own (the panel says which rows are highlighted). It reports clicks, menu requests and the
// start of a row's drag, and hands every drop to the `BookmarkDrop` of the spot it lands on.
class BookmarkTreeView : public QListView {
    Q_OBJECT

public:
    // The drop handler for a row (none: the empty part of the list).
    using DropTarget = std::function<BookmarkDrop(std::optional<int> row)>;

    BookmarkTreeView(BookmarkRowModel &model, DropTarget dropTarget, QWidget *parent = nullptr);

    BookmarkRowModel &rows() const { return m_model; }
    QRect rowRect(int index) const;
    // What a drop of `data` at `position` (in the viewport) would do, and doing it.
    BookmarkDrop dropAt(const QPoint &position) const;

signals:
    void rowClicked(int index);
    void rowMenuRequested(int index, const QPoint &globalPosition);
    void listMenuRequested(const QPoint &globalPosition);
    void dragStarted(int index);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Accepts the drag at `position` when its handler takes drops and the data is its kind.
    bool acceptDrag(QDropEvent &event);

    BookmarkRowModel &m_model;
    DropTarget m_dropTarget;
    // The row under the last press, which a drag starting now carries.
    QPersistentModelIndex m_pressed;
    QPoint m_pressPosition;
};
