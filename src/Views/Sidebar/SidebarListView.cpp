/*
 * Shows a SidebarRowModel as a list and turns Qt's mouse signals into row numbers for the owner.
 * The delegate draws the rows and relies on the hover settings made here for its backing. The look
 * is a static function, so other list views can take it on as well.
 */
#include "Views/Sidebar/SidebarListView.h"

#include "Views/Sidebar/SidebarRowDelegate.h"
#include "Views/Sidebar/SidebarRowModel.h"

#include <QScrollBar>

SidebarListView::SidebarListView(SidebarRowModel &model, QWidget *parent) : QListView(parent), m_model(model)
{
    setModel(&model);
    setItemDelegate(new SidebarRowDelegate(this));
    applySidebarLook(*this);
    setViewportMargins(0, 4, 0, 4);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { emit rowClicked(index.row()); });
    // For a scroll area this position is in viewport coordinates, which both indexAt and the
    // mapping below expect. Empty space gives an invalid index and so no signal.
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = indexAt(at);
        if (index.isValid())
            emit rowMenuRequested(index.row(), viewport()->mapToGlobal(at));
    });
}

void SidebarListView::applySidebarLook(QListView &list)
{
    list.setFrameShape(QFrame::NoFrame);
    list.setSelectionMode(QAbstractItemView::NoSelection);
    list.setEditTriggers(QAbstractItemView::NoEditTriggers);
    list.setFocusPolicy(Qt::NoFocus);
    // Qt may then measure one row for all, which holds because the delegate's height depends on
    // the font alone.
    list.setUniformItemSizes(true);
    list.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list.setMouseTracking(true);
    list.viewport()->setAttribute(Qt::WA_Hover);
    // The sidebar's background shows through.
    list.viewport()->setAutoFillBackground(false);
    list.setAutoFillBackground(false);
    list.setContextMenuPolicy(Qt::CustomContextMenu);
}

QRect SidebarListView::rowRect(int index) const
{
    return visualRect(m_model.index(index));
}
