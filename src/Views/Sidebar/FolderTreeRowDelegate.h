#pragma once

#include <QStyledItemDelegate>

#include <functional>

// Draws a folder-tree row: the icon for its kind and expansion, the name (dimmed for a file
// that does not open as text), the highlight of the workspace's chosen row, and a mark for a
// file open in the window, filled while it has unsaved changes.
class FolderTreeRowDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using Predicate = std::function<bool(const QModelIndex &)>;

    FolderTreeRowDelegate(Predicate isSelected, Predicate isExpanded, QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The symbol name of the row's icon.
    static QString symbolName(bool isDirectory, bool isExpanded, bool isBinary);

private:
    Predicate m_isSelected;
    Predicate m_isExpanded;
};
