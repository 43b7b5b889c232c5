/*
 * Turns a left-button drag into travel reports and draws the separator line. A press stores its
 * position, and that stored position is what marks a drag as running: moves report through onDrag
 * while it is set, and the left button's release clears it and calls onEnd. Both callbacks may be
 * left unset.
 */
#include "Views/PanelResizeHandle.h"

#include <QMouseEvent>
#include <QPainter>

#include <cmath>

PanelResizeHandle::PanelResizeHandle(Axis axis, std::optional<Edge> line, QWidget *parent)
    : QWidget(parent), m_axis(axis), m_line(line)
{
    setCursor(cursorShape());
}

void PanelResizeHandle::setAxis(Axis axis)
{
    m_axis = axis;
    setCursor(cursorShape());
}

void PanelResizeHandle::setLine(std::optional<Edge> line)
{
    m_line = line;
    update();
}

Qt::CursorShape PanelResizeHandle::cursorShape() const
{
    return m_axis == Axis::horizontal ? Qt::SplitHCursor : Qt::SplitVCursor;
}

void PanelResizeHandle::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(event);
    // Screen coordinates: the handle itself moves as the panel it resizes follows the drag.
    m_pressedAt = event->globalPosition();
    event->accept();
}

void PanelResizeHandle::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_pressedAt)
        return QWidget::mouseMoveEvent(event);
    const QPointF now = event->globalPosition();
    // The total since the press, not the step since the last move. Screen y grows downwards, hence
    // the swapped operands: pressed at y 500 and now at 460 gives +40.
    const double travel = m_axis == Axis::horizontal ? now.x() - m_pressedAt->x() : m_pressedAt->y() - now.y();
    if (onDrag)
        onDrag(travel);
    event->accept();
}

void PanelResizeHandle::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_pressedAt || event->button() != Qt::LeftButton)
        return QWidget::mouseReleaseEvent(event);
    // Cleared before onEnd runs, so the drag is already over for whatever the callback does.
    m_pressedAt.reset();
    if (onEnd)
        onEnd();
    event->accept();
}

void PanelResizeHandle::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QColor separator = palette().color(QPalette::Mid);
    if (m_axis == Axis::vertical) {
        painter.fillRect(QRectF(0, std::floor(height() / 2.0), width(), 1), separator);
        return;
    }
    // Floored to a whole pixel to keep the line crisp: a width of 7 puts it at x 3.
    double x = std::floor(width() / 2.0);
    if (m_line == Edge::trailing)
        x = width() - 1;
    else if (m_line == Edge::leading)
        x = 0;
    painter.fillRect(QRectF(x, 0, 1, height()), separator);
}
