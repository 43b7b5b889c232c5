/*
 * Paints a text-only tool button in two passes, bezel first and label second, then strokes a
 * chevron at the right edge. The size hint and the painting both reserve the gap plus the
 * chevron's width, 4 + 7 = 11 pixels, so a change to one has to be made in the other.
 */
#include "Views/StatusBar/StatusBarMenuButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionToolButton>
#include <QStylePainter>

StatusBarMenuButton::StatusBarMenuButton(QWidget *parent)
    : QToolButton(parent)
{
    setAutoRaise(true);
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextOnly);
}

QSize StatusBarMenuButton::sizeHint() const
{
    return QToolButton::sizeHint() + QSize(chevronGap + chevronWidth, 0);
}

void StatusBarMenuButton::paintEvent(QPaintEvent *)
{
    QStylePainter painter(this);
    QStyleOptionToolButton option;
    initStyleOption(&option);
    // The bezel (while hovered or pressed) spans the whole button; the text leaves room for
    // the chevron.
    option.features &= ~QStyleOptionToolButton::HasMenu;
    // The title is set aside during the bezel pass because a style may draw the label there too,
    // which would put the text on the button twice.
    const QString title = option.text;
    option.text.clear();
    painter.drawComplexControl(QStyle::CC_ToolButton, option);
    const QRect text = option.rect.adjusted(0, 0, -(chevronGap + chevronWidth), 0);
    option.rect = text;
    option.text = title;
    painter.drawControl(QStyle::CE_ToolButtonLabel, option);

    // In a button 100 wide and 22 high the text's rectangle ends at x = 88, so the tip lies at
    // (95.5, 13) and the arms start at (92, 10) and (99, 10).
    const QPointF tip(text.right() + chevronGap + chevronWidth / 2.0, height() / 2.0 + 2);
    QPainterPath chevron;
    chevron.moveTo(tip + QPointF(-chevronWidth / 2.0, -3));
    chevron.lineTo(tip);
    chevron.lineTo(tip + QPointF(chevronWidth / 2.0, -3));
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::ButtonText), 1.2));
    painter.drawPath(chevron);
}
