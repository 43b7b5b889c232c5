/*
 * Draws one line of text cut to the label's current width. The whole text is kept in m_full and
 * not in QLabel's own text, so sizeHint() can measure all of it while paintEvent() cuts it afresh
 * for the width at hand.
 */
#include "Views/Terminal/TerminalElidedLabel.h"

#include <QPainter>

TerminalElidedLabel::TerminalElidedLabel(Qt::TextElideMode mode, QWidget *parent) : QLabel(parent), m_mode(mode)
{
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setMinimumWidth(24);
}

void TerminalElidedLabel::setFullText(const QString &text)
{
    m_full = text;
    updateGeometry();
    update();
}

QSize TerminalElidedLabel::sizeHint() const
{
    return {fontMetrics().horizontalAdvance(m_full) + 2, fontMetrics().height()};
}

void TerminalElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, elided(m_full, m_mode, fontMetrics(), width()));
}

QString TerminalElidedLabel::elided(const QString &text, Qt::TextElideMode mode, const QFontMetrics &metrics, int width)
{
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    if (mode != Qt::ElideMiddle)
        return metrics.elidedText(text, mode, width);
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    const QString name = text.mid(slash + 1);
    // With no slash, only a leading one as in "/tmp", or a trailing one, there is no folder and
    // name to treat apart, so the end is cut.
    if (slash <= 0 || name.isEmpty())
        return metrics.elidedText(text, Qt::ElideRight, width);
    const QString ellipsis(QChar(0x2026));
    const QString lastPart = text.mid(slash);
    const int lastWidth = metrics.horizontalAdvance(lastPart);
    // Too narrow for even "…/name": as much of the name as fits, from its start.
    if (lastWidth + metrics.horizontalAdvance(ellipsis) > width)
        return metrics.elidedText(name, Qt::ElideRight, width);
    // The folder gets what the last part leaves: in 100 pixels, with "/name" taking 40, it is cut
    // to 60.
    const QString folder = metrics.elidedText(text.left(slash), Qt::ElideMiddle, width - lastWidth);
    return (folder.isEmpty() ? ellipsis : folder) + lastPart;
}
