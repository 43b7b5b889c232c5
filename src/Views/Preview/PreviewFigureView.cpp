/*
 * Joins a canvas that draws the figure to a scroller that holds it, and decides which rectangle
 * the scroller gets. A change of figure or of size ends in drawingRect, which returns the whole
 * pane or a fitted rectangle. The size hints and heightForWidth tell a layout the same
 * proportions.
 */
#include "Views/Preview/PreviewFigureView.h"

#include "Views/Preview/PreviewFigureCanvas.h"
#include "Views/Preview/PreviewFigureScroller.h"

#include <QStyle>

#include <algorithm>
#include <cmath>

namespace {

QString figureAccessibleName(const PreviewFigure &figure)
{
    return figure.label && !figure.label->isEmpty() ? *figure.label : QStringLiteral("Diagram");
}

} // namespace

// The scroller's initialiser uses m_canvas, so m_canvas must stay declared before m_scroller.
PreviewFigureView::PreviewFigureView(const PreviewFigure &figure, const PreviewStyle &style, bool fillsPane,
                                     QWidget *parent)
    : QWidget(parent)
    , m_figure(figure)
    , m_fillsPane(fillsPane)
    , m_canvas(new PreviewFigureCanvas(figure, style))
    , m_scroller(new PreviewFigureScroller(figure, m_canvas, this))
{
    QSizePolicy policy(QSizePolicy::Expanding, fillsPane ? QSizePolicy::Expanding : QSizePolicy::Preferred);
    policy.setHeightForWidth(!fillsPane);
    setSizePolicy(policy);
    setAccessibleName(figureAccessibleName(figure));
    m_canvas->setAccessibleName(accessibleName());
}

void PreviewFigureView::setFigure(const PreviewFigure &figure, const PreviewStyle &style)
{
    m_figure = figure;
    m_canvas->setFigure(figure, style);
    // The canvas is the same widget as before, so the scroller only takes the new size.
    m_scroller->update(figure, m_canvas);
    setAccessibleName(figureAccessibleName(figure));
    m_canvas->setAccessibleName(accessibleName());
    updateGeometry();
    // New proportions can move the drawing even when this view keeps its size and gets no resize
    // event.
    m_scroller->setGeometry(drawingRect());
}

QSizeF PreviewFigureView::fittedSize(QSizeF space) const
{
    if (m_figure.width <= 0 || m_figure.height <= 0)
        return {};
    const qreal aspect = m_figure.width / m_figure.height;
    // The tightest of three limits wins: a 200 by 100 figure in a space of 150 by 50 gets min(150,
    // 200, 100), so it is drawn 100 by 50.
    qreal width = std::min({space.width(), m_figure.width, space.height() * aspect});
    width = std::max<qreal>(width, 0);
    return {width, width / aspect};
}

QRect PreviewFigureView::drawingRect() const
{
    if (m_fillsPane)
        return rect();
    // A layout that follows heightForWidth gives the height the width calls for; a taller or
    // shorter offer is fitted inside, proportions kept.
    const QSizeF size = fittedSize(QSizeF(width(), height()));
    const QRect drawing(0, 0, int(std::floor(size.width())), int(std::floor(size.height())));
    // Mirrors the rectangle to the right edge in right-to-left layouts.
    return QStyle::visualRect(layoutDirection(), rect(), drawing);
}

QSize PreviewFigureView::sizeHint() const
{
    return {int(std::ceil(m_figure.width)), int(std::ceil(m_figure.height))};
}

QSize PreviewFigureView::minimumSizeHint() const
{
    return {0, 0};
}

bool PreviewFigureView::hasHeightForWidth() const
{
    return !m_fillsPane;
}

int PreviewFigureView::heightForWidth(int width) const
{
    if (m_figure.width <= 0)
        return 0;
    // A 400 by 200 figure answers 150 for a width of 300, and stays at 200 for any width above
    // 400.
    const qreal shown = std::min<qreal>(width, m_figure.width);
    return int(std::floor(shown * m_figure.height / m_figure.width));
}

void PreviewFigureView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_scroller->setGeometry(drawingRect());
}
