/*
 * Paints a row in layers, background first, then icon, name and open mark. What the item is comes
 * from the model's roles at paint time, while the highlight and the open folder icon come from the
 * two predicates handed in at construction, so the delegate keeps no row state that could fall out
 * of step.
 */
#include "Views/Sidebar/FolderTreeRowDelegate.h"

#include "Core/TextFiles/FileKind.h"
#include "Platform/Icons.h"
#include "Views/Sidebar/FolderTreeModel.h"

#include <QApplication>
#include <QPainter>
#include <QHash>
#include <QPainterPath>

namespace {

constexpr int iconSize = 14;
constexpr int rowSpacing = 4;
constexpr int markDiameter = 7;

QIcon cachedIcon(const QString &symbol)
{
    // Kept for the life of the process and keyed by symbol, so painting a long tree builds the
    // icon for a symbol once.
    static QHash<QString, QIcon> icons;
    auto found = icons.find(symbol);
    if (found == icons.end())
        found = icons.insert(symbol, Icons::icon(symbol));
    return *found;
}

void paintBackground(QPainter *painter, const QStyleOptionViewItem &option, bool selected)
{
    const bool hovering = option.state & QStyle::State_MouseOver;
    if (!selected && !hovering)
        return;
    // Selection wins over hover: a row that is both gets the highlight colour at 0.2, not the text
    // colour at 0.07.
    QColor fill = selected ? option.palette.color(QPalette::Highlight) : option.palette.color(QPalette::Text);
    fill.setAlphaF(selected ? 0.2f : 0.07f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(option.rect).adjusted(0, 0, -4, 0), 5, 5);
    painter->fillPath(shape, fill);
}

void paintMark(QPainter *painter, const QRect &rect, int mark, const QPalette &palette)
{
    if (mark == 0)
        return;
    // With a right edge of 200 the dot spans 185 to 192, and paint() ends a marked row's name at
    // 181, which leaves 4 pixels between them. Change the two offsets together.
    const QRectF dot(rect.right() - markDiameter - 8, rect.center().y() - markDiameter / 2.0, markDiameter, markDiameter);
    QColor colour = palette.color(QPalette::Text);
    colour.setAlphaF(0.6f);
    painter->setPen(QPen(colour, 1.2));
    painter->setBrush(mark == 2 ? QBrush(colour) : Qt::NoBrush);
    painter->drawEllipse(dot);
}

} // namespace

FolderTreeRowDelegate::FolderTreeRowDelegate(Predicate isSelected, Predicate isExpanded, QObject *parent)
    : QStyledItemDelegate(parent), m_isSelected(std::move(isSelected)), m_isExpanded(std::move(isExpanded))
{
}

QString FolderTreeRowDelegate::symbolName(bool isDirectory, bool isExpanded, bool isBinary)
{
    if (isDirectory)
        return isExpanded ? QStringLiteral("folder.fill") : QStringLiteral("folder");
    return isBinary ? QStringLiteral("doc") : QStringLiteral("doc.text");
}

void FolderTreeRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintBackground(painter, option, m_isSelected(index));

    const bool isDirectory = index.data(FolderTreeModel::IsDirectoryRole).toBool();
    const bool isBinary = index.data(FolderTreeModel::KindRole).toInt() == FileKind::binary;
    const QIcon icon = cachedIcon(symbolName(isDirectory, isDirectory && m_isExpanded(index), isBinary));
    const QRect iconRect(option.rect.left() + rowSpacing, option.rect.center().y() - iconSize / 2, iconSize, iconSize);
    painter->setOpacity(isBinary ? 0.55 : 1.0);
    icon.paint(painter, iconRect);
    // Painter opacity multiplies with a colour's own alpha, so it is put back before the name,
    // which dims itself to 0.45.
    painter->setOpacity(1.0);

    const int mark = index.data(FolderTreeModel::OpenMarkRole).toInt();
    QRect textRect = option.rect.adjusted(rowSpacing + iconSize + rowSpacing, 0, -(mark ? markDiameter + 12 : 6), 0);
    QColor textColour = option.palette.color(QPalette::Text);
    if (isBinary)
        textColour.setAlphaF(0.45f);
    painter->setPen(textColour);
    painter->setFont(option.font);
    // Cutting in the middle keeps the start of the name and its extension readable.
    const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle, textRect.width());
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, name);
    paintMark(painter, option.rect, mark, option.palette);
    painter->restore();
}

QSize FolderTreeRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const QSize text = QStyledItemDelegate::sizeHint(option, index);
    // A text size of 100 by 16 becomes 133 by 20. The view asks for uniform row heights, so the
    // height must not differ between rows.
    return {text.width() + iconSize + 3 * rowSpacing + markDiameter, std::max(text.height(), iconSize) + 4};
}
