/*
 * Paints a translucent rounded backing in the button's text colour for an enabled button that is
 * hovered or held, leaving the painter's state as it was.
 */
#include "Views/HoverBacking.h"

#include <QAbstractButton>
#include <QPainter>

namespace HoverBacking {

void paint(QPainter &painter, const QAbstractButton &button)
{
    if (!button.isEnabled() || !(button.underMouse() || button.isDown()))
        return;
    QColor backing = button.palette().color(QPalette::WindowText);
    backing.setAlphaF(button.isDown() ? 0.16 : 0.08);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(backing);
    // Inset by one pixel so the smoothed edge stays inside the button.
    painter.drawRoundedRect(QRectF(button.rect()).adjusted(1, 1, -1, -1), 5, 5);
    painter.restore();
}

} // namespace HoverBacking
