/*
 * Ties a scroll area's height to its content's size hint, which leaves only the sideways direction
 * to scroll. The constructor fits the content once, and the event filter fits it again at each
 * layout request the content receives.
 */
#include "Views/Preview/PreviewSideScroller.h"

#include <QEvent>
#include <QScrollBar>
#include <QWheelEvent>

PreviewSideScroller::PreviewSideScroller(QWidget *content, QWidget *parent)
    : QScrollArea(parent)
{
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content keeps the size fitContent gives it, so it can be wider than the viewport.
    setWidgetResizable(false);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    setWidget(content);
    // setWidget fills the content's background; the block's own surface shows through instead.
    content->setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    content->installEventFilter(this);
    fitContent();
}

void PreviewSideScroller::fitContent()
{
    QWidget *content = widget();
    const QSize size = content->sizeHint().boundedTo(QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
    content->resize(size);
    setFixedHeight(size.height());
    updateGeometry();
}

QSize PreviewSideScroller::sizeHint() const
{
    return widget() ? widget()->sizeHint() : QSize();
}

QSize PreviewSideScroller::minimumSizeHint() const
{
    // A minimum width of zero lets the area become narrower than its content, while the full
    // height stays required.
    return {0, widget() ? widget()->sizeHint().height() : 0};
}

bool PreviewSideScroller::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == widget() && event->type() == QEvent::LayoutRequest)
        fitContent();
    return QScrollArea::eventFilter(watched, event);
}

void PreviewSideScroller::wheelEvent(QWheelEvent *event)
{
    // Only sideways movement is this area's; the rest scrolls the page around it.
    const QPoint delta = event->angleDelta();
    // Equal deltas such as (30, 30) count as vertical, and content that fits leaves every wheel
    // event to the parent.
    if (std::abs(delta.x()) <= std::abs(delta.y()) || horizontalScrollBar()->maximum() == 0) {
        event->ignore();
        return;
    }
    QScrollArea::wheelEvent(event);
}
