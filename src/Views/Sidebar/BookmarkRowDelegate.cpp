/*
 * Paints one bookmark row at a time from the BookmarkRow that the model hands out under rowRole,
 * keeping no state between calls. paint() first draws the backing, then moves a running x past the
 * chevron, the icon and the name, so the place of a later part depends on the widths added before
 * it. Colours are read from the widget's palette on each call, so a new palette needs no more than
 * a repaint.
 */
#include "Views/Sidebar/BookmarkRowDelegate.h"

#include "Views/Sidebar/BookmarkRow.h"
#include "Views/Sidebar/BookmarkRowModel.h"
#include "Views/Sidebar/SidebarGlyph.h"
#include "Views/ColourWithAlpha.h"

#include <QPainter>

namespace {

void paintBacking(QPainter &painter, const QStyleOptionViewItem &option, const QPalette &palette, bool highlighted)
{
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (!highlighted && !hovered)
        return;
    // A highlighted row under the pointer gets the highlight fill alone; the two are not layered.
    // A dark palette takes the stronger alpha, 0.38 against 0.22.
    const QColor fill = highlighted ? withAlpha(palette.color(QPalette::Highlight), SidebarGlyph::isDark(palette) ? 0.38 : 0.22)
                                    : withAlpha(palette.color(QPalette::WindowText), 0.07);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(option.rect).adjusted(4, 1, -4, -1), 5, 5);
}

} // namespace

QColor BookmarkRowDelegate::warningColour()
{
    return QColor(255, 149, 0);
}

QSize BookmarkRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const
{
    // The row grows with a large font: a font 13 high keeps the minimum of 22, since 13 + 8 is 21,
    // while one 18 high gives 26.
    return {option.rect.width(), std::max(rowHeight, option.fontMetrics.height() + 8)};
}

void BookmarkRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto row = index.data(BookmarkRowModel::rowRole).value<BookmarkRow>();
    // The parent stands in when the option names no widget. Without either there is no palette or
    // pixel ratio to draw with, so the row stays blank.
    const QWidget *widget = option.widget ? option.widget : qobject_cast<QWidget *>(parent());
    if (!widget)
        return;
    const QPalette &palette = widget->palette();
    const qreal ratio = widget->devicePixelRatioF();
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintBacking(*painter, option, palette, row.isHighlighted);

    const int middle = option.rect.center().y();
    // With the row's left at 0, level 2 starts at 2 * 12 + 8 = 32, which puts the icon at 46 and
    // the name at 63.
    int x = option.rect.left() + lineStart(row.level);
    if (row.item.isFolder()) {
        const int size = 9;
        painter->drawPixmap(x + (disclosureWidth - size) / 2, middle - size / 2,
                            SidebarGlyph::pixmap(row.isOpen ? QStringLiteral("chevron.down") : QStringLiteral("chevron.right"),
                                                 size, SidebarGlyph::secondary(palette), ratio));
    }
    x += disclosureWidth + spacing;
    const QColor iconColour = row.item.isFolder() ? palette.color(QPalette::Highlight)
                              : row.isReachable   ? SidebarGlyph::secondary(palette)
                                                  : withAlpha(SidebarGlyph::secondary(palette), 0.55 * 0.62);
    painter->drawPixmap(x, middle - iconSize / 2, SidebarGlyph::pixmap(row.symbolName(), iconSize, iconColour, ratio));
    x += iconSize + spacing;

    // The warning mark follows the name, as close as the name's length allows.
    const int warning = row.isReachable ? 0 : 11;
    // The mark's room is taken off before the name is shortened: 6 + 11 + 4 = 21 for an
    // unreachable file, otherwise 6. In a narrow or deeply nested row x can pass this edge, hence
    // the clamps to 0 below.
    const int right = option.rect.right() - 6 - (warning ? warning + spacing : 0);
    const QString shown = option.fontMetrics.elidedText(row.item.name, Qt::ElideRight, std::max(0, right - x));
    painter->setFont(option.font);
    painter->setPen(row.isReachable ? SidebarGlyph::primary(palette) : SidebarGlyph::tertiary(palette));
    painter->drawText(QRect(x, option.rect.top(), std::max(0, right - x), option.rect.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, shown);
    if (warning)
        painter->drawPixmap(x + option.fontMetrics.horizontalAdvance(shown) + spacing, middle - warning / 2,
                            SidebarGlyph::pixmap(QStringLiteral("exclamationmark.triangle"), warning, warningColour(), ratio));
    painter->restore();
}
