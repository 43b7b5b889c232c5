#pragma once

#include <QStyledItemDelegate>

// Draws a sidebar row: a rounded backing when chosen or under the pointer, the mark in a
// narrow column, the name cut at the end, and the small trailing text or symbol.
class SidebarRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    static constexpr int horizontalPadding = 8;
    static constexpr int verticalPadding = 3;
    static constexpr int markColumn = 14;
    static constexpr int spacing = 6;

    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The colour of the dot of an unsaved document and of the bookmark mark.
    static QColor unsavedColour();
    static QColor bookmarkColour();
};
