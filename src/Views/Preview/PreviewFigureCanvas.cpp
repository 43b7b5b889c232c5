/*
 * Scales a prepared figure drawing to the widget's width, with height playing no part in the
 * scale. setFigure replaces the size and the painter together, since paintEvent needs both to
 * describe the same figure.
 */
#include "Views/Preview/PreviewFigureCanvas.h"

#include <QPaintEvent>
#include <QPainter>

#include <cmath>

PreviewFigureCanvas::PreviewFigureCanvas(const PreviewFigure &figure, const PreviewStyle &style, QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setFigure(figure, style);
}

void PreviewFigureCanvas::setFigure(const PreviewFigure &figure, const PreviewStyle &style)
{
    m_figureSize = QSizeF(figure.width, figure.height);
    m_painter = PreviewFigurePainter(figure, style);
    update();
}

QSize PreviewFigureCanvas::sizeHint() const
{
    return {int(std::ceil(m_figureSize.width())), int(std::ceil(m_figureSize.height()))};
}

void PreviewFigureCanvas::paintEvent(QPaintEvent *event)
{
    // The scale divides by the figure's width, and the exposed rectangle below divides by the
    // scale.
    if (m_figureSize.width() <= 0 || width() <= 0)
        return;
    const qreal scale = width() / m_figureSize.width();
    QPainter painter(this);
    painter.scale(scale, scale);
    // At scale 2, an exposed corner at (200, 100) becomes (100, 50).
    const QRectF exposed(QRectF(event->rect()).topLeft() / scale, QRectF(event->rect()).size() / scale);
    m_painter.paint(painter, exposed);
}
