#include "Views/Sidebar/SidebarListView.h"

#include "Views/Sidebar/SidebarRowDelegate.h"
#include "Views/Sidebar/SidebarRowModel.h"

#include <QScrollBar>

SidebarListView::SidebarListView(SidebarRowModel &model, QWidget *parent) : QListView(parent), m_model(model)
{
    setModel(&model);
    setItemDelegate(new SidebarRowDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setUniformItemSizes(true);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMouseTracking(true);
    viewport()->setAttribute(Qt::WA_Hover);
    // The sidebar's background shows through.
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setViewportMargins(0, 4, 0, 4);
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QListView::clicked, this, [this](const QModelIndex &index) { emit rowClicked(index.row()); });
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = indexAt(at);
        if (index.isValid())
            emit rowMenuRequested(index.row(), viewport()->mapToGlobal(at));
    });
}

QRect SidebarListView::rowRect(int index) const
{
    return visualRect(m_model.index(index));
}
