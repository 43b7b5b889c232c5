#pragma once

#include "Views/Sidebar/BookmarkRow.h"

#include <QAbstractListModel>
#include <QList>
#include <QUrl>

#include <optional>

class BookmarkLibrary;

// The visible lines of the bookmark tree, one per row of the list: an open folder's children
// follow it one level deeper, a closed folder's are not made at all. A row dragged away
// carries its item's id as plain text.
class BookmarkRowModel : public QAbstractListModel {
    Q_OBJECT

public:
    static constexpr int rowRole = Qt::UserRole + 1;

    struct Context {
        const BookmarkLibrary &library;
        bool isSearching = false;
        std::optional<QUuid> selection;
        // The file of the document in front.
        std::optional<QUrl> current;
    };

    explicit BookmarkRowModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    // The rows of `items` (the tree or its search result) as the panel draws them.
    static QList<BookmarkRow> flatten(const QList<BookmarkItem> &items, const Context &context);
    // Whether a bookmark is the file in front; the disk is asked only for a matching name.
    static bool isCurrent(const BookmarkItem &item, const std::optional<QUrl> &current);

    const QList<BookmarkRow> &rows() const { return m_rows; }
    const BookmarkRow &row(int index) const { return m_rows.at(index); }
    void setRows(const QList<BookmarkRow> &rows);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }

private:
    QList<BookmarkRow> m_rows;
};
