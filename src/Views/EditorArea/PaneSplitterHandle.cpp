/*
 * Paints a divider in the colours its `PaneSplitter` holds at that moment.
 */
#include "Views/EditorArea/PaneSplitterHandle.h"

#include "Views/EditorArea/PaneSplitter.h"

#include <QPainter>

PaneSplitterHandle::PaneSplitterHandle(Qt::Orientation orientation, PaneSplitter *parent)
    : QSplitterHandle(orientation, parent)
    , m_splitter(parent)
{
}

void PaneSplitterHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_splitter->background());
    // A horizontal split has upright dividers; in a band 5 wide, 5 / 2 puts the line at x = 2.
    if (orientation() == Qt::Horizontal)
        painter.fillRect(QRect(width() / 2, 0, 1, height()), m_splitter->line());
    else
        painter.fillRect(QRect(0, height() / 2, width(), 1), m_splitter->line());
}
