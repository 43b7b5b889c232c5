#include "Views/EditorArea/PaneBorderView.h"

#include <QEvent>
#include <QPainter>

PaneBorderView::PaneBorderView(QWidget *pane)
    : QWidget(pane)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setGeometry(pane->rect());
    // Follows the pane's size; raised above whatever the pane shows.
    pane->installEventFilter(this);
    raise();
    // Shown only while it has a mark to draw: an overlay takes part in every repaint below it.
    hide();
}

void PaneBorderView::setMarked(bool marked)
{
    if (m_marked != marked) {
        m_marked = marked;
        setVisible(marked);
    }
    raise();
}

bool PaneBorderView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        setGeometry(parentWidget()->rect());
        raise();
    }
    return false;
}

void PaneBorderView::resizeEvent(QResizeEvent *)
{
    // Covers the line it draws and nothing inside it, so that the pane's content (the text
    // view above all, on every keystroke) repaints without it.
    setMask(QRegion(rect()).subtracted(QRegion(rect().adjusted(1, 1, -1, -1))));
}

void PaneBorderView::paintEvent(QPaintEvent *)
{
    QColor accent = palette().color(QPalette::Highlight);
    accent.setAlphaF(0.55);
    QPainter painter(this);
    painter.setPen(QPen(accent, 1));
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
}
