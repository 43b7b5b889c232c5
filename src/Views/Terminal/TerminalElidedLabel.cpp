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
    painter.drawText(rect(), Qt::AlignVCenter | Qt::AlignLeft, fontMetrics().elidedText(m_full, m_mode, width()));
}
