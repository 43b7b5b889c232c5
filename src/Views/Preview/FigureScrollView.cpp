/*
 * Shows one figure in a scroll area whose content is resized to the figure's size times a
 * magnification. The fit to the viewport's width is the lower limit and is worked out again when
 * the view or the figure changes size. Wheel, pinch and double-click all end in setMagnification,
 * which clamps the value, resizes the content and scrolls so that the anchor keeps its place.
 * Where there is nothing to scroll, plain wheel events go on to the parent.
 */
#include "Views/Preview/FigureScrollView.h"

#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

FigureScrollView::FigureScrollView(QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    // The bars are hidden, but their values still hold the scroll position that setMagnification
    // reads and sets.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content's size comes from sizeContent; a resizable widget would be stretched by the
    // scroll area instead.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setBackgroundRole(QPalette::NoRole);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents, false);
}

void FigureScrollView::setFigureContent(QWidget *content, QSizeF figureSize)
{
    // The scroll area takes ownership of the content and deletes the widget it held before.
    setWidget(content);
    // setWidget fills the content's background; a figure is drawn over the page.
    content->setAutoFillBackground(false);
    setFigureSize(figureSize);
}

void FigureScrollView::setFigureSize(QSizeF figureSize)
{
    m_figureSize = figureSize;
    fit();
    // fit() may return without touching the magnification, and the content would then keep the
    // size of the earlier figure.
    sizeContent();
}

void FigureScrollView::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fit();
}

void FigureScrollView::fit()
{
    const qreal contentWidth = viewport()->width();
    if (m_figureSize.width() <= 0 || contentWidth <= 0)
        return;
    // A figure 1600 wide in a viewport of 800 fits at 0.5; one 400 wide stays at 1, as fitting
    // does not enlarge.
    m_fitMagnification = std::min<qreal>(1, contentWidth / m_figureSize.width());
    // A chosen zoom survives resizing until the fit overtakes it: at 0.6, widening the view to a
    // fit of 0.8 moves it to 0.8.
    if (m_hasBeenMagnified && m_magnification >= m_fitMagnification)
        return;
    if (std::abs(m_magnification - m_fitMagnification) > 0.00001)
        setMagnification(m_fitMagnification, viewportCentre());
}

void FigureScrollView::magnify(qreal factor, QPointF anchor)
{
    // A negative x stands for no given point, and the zoom is then centred.
    if (anchor.x() < 0)
        anchor = viewportCentre();
    setMagnification(m_magnification * factor, anchor);
    m_hasBeenMagnified = true;
}

void FigureScrollView::smartMagnify(QPointF anchor)
{
    const bool atFit = m_magnification <= m_fitMagnification + 0.001;
    // From a fit of 0.5 this goes to 2, and the next call returns to 0.5.
    setMagnification(atFit ? std::max<qreal>(2, m_fitMagnification * 2) : m_fitMagnification, anchor);
    m_hasBeenMagnified = true;
}

void FigureScrollView::setMagnification(qreal magnification, QPointF anchor)
{
    // std::clamp requires the fit not to exceed maximumMagnification.
    const qreal clamped = std::clamp(magnification, m_fitMagnification, maximumMagnification);
    if (clamped == m_magnification && widget() && widget()->size() == (m_figureSize * clamped).toSize())
        return;
    // The point of the figure under the anchor stays under it.
    const QPointF scrolled(horizontalScrollBar()->value(), verticalScrollBar()->value());
    // Scrolled to 100 with the anchor at 50 and magnification 1, the point is 150; at 2 the target
    // is 300 - 50 = 250.
    const QPointF inFigure = (scrolled + anchor) / m_magnification;
    m_magnification = clamped;
    // The content has to grow first, because the bars limit their values to a range that follows
    // its size.
    sizeContent();
    const QPointF target = inFigure * m_magnification - anchor;
    horizontalScrollBar()->setValue(int(std::lround(target.x())));
    verticalScrollBar()->setValue(int(std::lround(target.y())));
    emit magnificationChanged(m_magnification);
}

void FigureScrollView::sizeContent()
{
    if (!widget())
        return;
    const QSizeF scaled = m_figureSize * m_magnification;
    // Taking off 0.001 keeps rounding noise from adding a pixel: 300.0004 gives 300, while 300.4
    // gives 301. An empty figure still gets one pixel.
    widget()->resize(std::max(1, int(std::ceil(scaled.width() - 0.001))),
                     std::max(1, int(std::ceil(scaled.height() - 0.001))));
}

bool FigureScrollView::passesWheelOn() const
{
    const qreal contentHeight = widget() ? widget()->height() : 0;
    return m_magnification <= m_fitMagnification + 0.001 && contentHeight <= viewport()->height() + 1;
}

QPointF FigureScrollView::viewportCentre() const
{
    return QPointF(viewport()->width(), viewport()->height()) / 2;
}

void FigureScrollView::wheelEvent(QWheelEvent *event)
{
    if (event->modifiers() & Qt::ControlModifier) {
        // One notch of a usual wheel is 120, so a notch up multiplies by 1.25 and a notch down by
        // 0.8.
        const qreal steps = event->angleDelta().y() / 120.0;
        magnify(std::pow(1.25, steps), event->position());
        event->accept();
        return;
    }
    if (passesWheelOn()) {
        // An ignored event goes on to the parent widget, so the page around the figure can scroll.
        event->ignore();
        return;
    }
    QScrollArea::wheelEvent(event);
}

bool FigureScrollView::event(QEvent *event)
{
    if (event->type() == QEvent::NativeGesture) {
        const auto *gesture = static_cast<QNativeGestureEvent *>(event);
        const QPointF anchor = viewport()->mapFromGlobal(gesture->globalPosition());
        if (gesture->gestureType() == Qt::ZoomNativeGesture) {
            // The gesture reports a change, not a total: 0.1 enlarges by a factor of 1.1.
            magnify(1 + gesture->value(), anchor);
            return true;
        }
        if (gesture->gestureType() == Qt::SmartZoomNativeGesture) {
            smartMagnify(anchor);
            return true;
        }
    }
    return QScrollArea::event(event);
}

bool FigureScrollView::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->modifiers() & Qt::ControlModifier) {
            smartMagnify(mouse->position());
            return true;
        }
    }
    // Gestures over the figure arrive through the viewport, so they are sent to the handler in
    // event().
    if (event->type() == QEvent::NativeGesture)
        return FigureScrollView::event(event);
    return QScrollArea::viewportEvent(event);
}
