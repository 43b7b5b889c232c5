/*
 * Floats the search box as a card in the top right corner of the widget it is laid over. No layout
 * manages the card, so place computes its geometry at construction, when the parent resizes and
 * when the box asks for another size.
 */
#include "Views/EditorArea/PaneSearchOverlay.h"

#include "Views/Find/CompactSearchView.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr qreal cornerRadius = 6;

} // namespace

PaneSearchOverlay::PaneSearchOverlay(Workspace &workspace, QWidget *over)
    : QWidget(over)
    , m_box(new CompactSearchView(workspace, false, {}, this))
{
    setObjectName(QStringLiteral("paneSearch"));
    auto *layout = new QVBoxLayout(this);
    // One pixel on each side keeps the box off the outline drawn in paintEvent.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(m_box);

    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setColor(QColor::fromRgbF(0, 0, 0, 0.15f));
    shadow->setBlurRadius(8);
    shadow->setOffset(0, 2);
    setGraphicsEffect(shadow);

    over->installEventFilter(this);
    place();
}

bool PaneSearchOverlay::event(QEvent *event)
{
    const bool handled = QWidget::event(event);
    // The box asks for another size when its replace row or status line shows or hides.
    if (event->type() == QEvent::LayoutRequest)
        place();
    return handled;
}

bool PaneSearchOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && event->type() == QEvent::Resize)
        place();
    // The event is only observed, so the parent still handles its own resize.
    return false;
}

void PaneSearchOverlay::place()
{
    const QWidget *over = parentWidget();
    // With an inset of 10, say, a parent 200 wide allows at most 180. The lower bound of zero
    // keeps a tiny parent from giving a negative size.
    const int width = std::max(0, std::min(widest, over->width() - 2 * inset));
    // A layout without height-for-width reports -1, in which case the size hint decides.
    const int height = std::min(heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height(),
                                std::max(0, over->height() - 2 * inset));
    setGeometry(over->width() - inset - width, inset, width, height);
    raise();
}

void PaneSearchOverlay::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.18);
    painter.setPen(QPen(line, 1));
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawRoundedRect(card, cornerRadius, cornerRadius);
}
