/*
 * Fixes the bar's size across its orientation and lets the layout stretch it along the other, then
 * fills the whole widget with one colour at each paint.
 */
#include "Views/Preview/PreviewBar.h"

#include <QPainter>

PreviewBar::PreviewBar(Qt::Orientation orientation, int thickness, const QColor &colour, QWidget *parent)
    : QWidget(parent)
    , m_colour(colour)
{
    if (orientation == Qt::Horizontal) {
        setFixedHeight(thickness);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    } else {
        setFixedWidth(thickness);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    }
}

void PreviewBar::paintEvent(QPaintEvent *)
{
    QPainter(this).fillRect(rect(), m_colour);
}
