/*
 * Paints one sidebar row from the SidebarRow the model hands out under rowRole. paint() works from
 * both ends: the mark moves the left edge inwards, the trailing symbol or text moves the right
 * edge, and the name gets what remains. The backing goes first so that the rest lies on top of it.
 * Nothing is kept between calls; colours and pixel ratio are read from the widget each time, so a
 * theme change needs only a repaint.
 */
#include "Views/Sidebar/SidebarRowDelegate.h"

#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/Sidebar/SidebarRowModel.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace {

QFont smaller(const QFont &font, qreal factor)
{
    QFont small = font;
    // Scales the size in points: 10 points at 0.85 give 8.5.
    small.setPointSizeF(font.pointSizeF() * factor);
    return small;
}

} // namespace

QColor SidebarRowDelegate::unsavedColour() { return QColor(244, 150, 40); }
QColor SidebarRowDelegate::bookmarkColour() { return QColor(52, 132, 240); }

QSize SidebarRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // A font 16 pixels high gives 16 + 2 * 3 + 4 = 26. The index is not consulted, as the list
    // counts on rows of equal height.
    return {option.rect.width(), option.fontMetrics.height() + 2 * verticalPadding + 4};
}

void SidebarRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto row = index.data(SidebarRowModel::rowRole).value<SidebarRow>();
    // The view that owns the delegate stands in when the option names no widget. With neither
    // there is no palette or pixel ratio to draw with, so the row stays blank.
    const QWidget *widget = option.widget ? option.widget : qobject_cast<QWidget *>(parent());
    if (!widget)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRectF backing = QRectF(option.rect).adjusted(4, 1, -4, -1);
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (row.isSelected || hovered) {
        QColor fill = row.isSelected ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::WindowText);
        // Selection outranks hover in both colour and strength, so a chosen row looks the same
        // under the pointer.
        fill.setAlphaF(row.isSelected ? (SidebarGlyph::isDark(widget->palette()) ? 0.38 : 0.22) : 0.06);
        painter->setPen(Qt::NoPen);
        painter->setBrush(fill);
        painter->drawRoundedRect(backing, 5, 5);
    }

    const qreal ratio = widget->devicePixelRatioF();
    int x = option.rect.left() + horizontalPadding + 2;
    const int middle = option.rect.center().y();
    if (row.unsaved) {
        painter->setPen(Qt::NoPen);
        painter->setBrush(unsavedColour());
        painter->drawEllipse(QPointF(x + markColumn / 2.0, middle + 0.5), 3.5, 3.5);
    } else if (!row.markSymbol.isEmpty()) {
        const int size = 12;
        painter->drawPixmap(x + (markColumn - size) / 2, middle - size / 2 + 1,
                            SidebarGlyph::pixmap(row.markSymbol, size, SidebarGlyph::secondary(widget->palette()), ratio));
    }
    // The column is passed over even when it holds no mark, so that names line up from row to row.
    x += markColumn + spacing;

    // In a row from 0 to 199 this starts at 189. A trailing symbol is drawn from 179 and moves the
    // edge to 173; the name starts at 30 and so gets 143 pixels.
    int right = option.rect.right() - horizontalPadding - 2;
    // A symbol outranks trailing text: a row with both shows the symbol only.
    if (!row.trailingSymbol.isEmpty()) {
        const int size = 10;
        painter->drawPixmap(right - size, middle - size / 2 + 1,
                            SidebarGlyph::pixmap(row.trailingSymbol, size, bookmarkColour(), ratio));
        right -= size + spacing;
    } else if (!row.trailingText.isEmpty()) {
        const QFont small = smaller(option.font, 0.85);
        const int width = QFontMetrics(small).horizontalAdvance(row.trailingText);
        painter->setFont(small);
        painter->setPen(SidebarGlyph::tertiary(widget->palette()));
        painter->drawText(QRect(right - width, option.rect.top(), width, option.rect.height()),
                          Qt::AlignRight | Qt::AlignVCenter, row.trailingText);
        right -= width + spacing;
    }

    painter->setFont(option.font);
    painter->setPen(SidebarGlyph::primary(widget->palette()));
    // In a very narrow row the two edges can cross; the width is then held at 0 instead of going
    // negative.
    const QRect textArea(x, option.rect.top(), std::max(0, right - x), option.rect.height());
    painter->drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter,
                      option.fontMetrics.elidedText(row.text, Qt::ElideRight, textArea.width()));
    painter->restore();
}
