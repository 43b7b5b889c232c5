#pragma once

#include <QStyledItemDelegate>

// Draws a bookmark row: indented by its level, the folder's chevron (or a gap that keeps icons
// in line), the icon, the name and, for a file that is gone, an orange warning mark; behind it
// the sidebar's rounded backing when highlighted or under the pointer.
class BookmarkRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int indentPerLevel = 12;
    static constexpr int leadingInset = 8;
    static constexpr int disclosureWidth = 10;
    static constexpr int spacing = 4;
    static constexpr int iconSize = 13;
    static constexpr int rowHeight = 22;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The x where a row's line begins, from the row's left edge.
    static int lineStart(int level) { return level * indentPerLevel + leadingInset; }
    static QColor warningColour();
};
