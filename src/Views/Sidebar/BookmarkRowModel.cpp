/*
 * Turns the bookmark tree into a flat list of rows and serves that list to the view. flatten()
 * walks the tree depth first and settles each row's open, reachable and highlighted state, and
 * setRows() then swaps the result in. The model never reads the library by itself, so its rows
 * stay as they are until a caller flattens again.
 */
#include "Views/Sidebar/BookmarkRowModel.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Find/PathKey.h"

#include <QFileInfo>
#include <QMimeData>

namespace {

void append(const QList<BookmarkItem> &items, const std::optional<QUuid> &parentID, int level,
            const BookmarkRowModel::Context &context, QList<BookmarkRow> &rows)
{
    // Parents come before their children: an open folder A holding b, followed by c, gives A at
    // level 0, b at 1 and c at 0. A search opens every folder it meets, whatever its stored state.
    for (const BookmarkItem &item : items) {
        BookmarkRow row{item, parentID, level};
        row.isOpen = item.isFolder() && (context.isSearching || item.isExpanded);
        // The folder test must come first, as it keeps the path from being dereferenced for a
        // folder.
        row.isReachable = item.isFolder() || context.library.isReachable(*item.path);
        row.isHighlighted = context.selection == item.id || BookmarkRowModel::isCurrent(item, context.current);
        // The row keeps no children: they have rows of their own.
        row.item.children.clear();
        rows << row;
        if (row.isOpen)
            append(item.children, item.id, level + 1, context, rows);
    }
}

} // namespace

QList<BookmarkRow> BookmarkRowModel::flatten(const QList<BookmarkItem> &items, const Context &context)
{
    QList<BookmarkRow> rows;
    append(items, std::nullopt, 0, context, rows);
    return rows;
}

bool BookmarkRowModel::isCurrent(const BookmarkItem &item, const std::optional<QUrl> &current)
{
    if (!item.path || !current)
        return false;
    const QString path = current->toLocalFile();
    if (path == *item.path)
        return true;
    // Equal names in different places, such as /a/x.txt and /b/x.txt, get past this test and are
    // told apart by their canonical paths.
    if (QFileInfo(path).fileName() != QFileInfo(*item.path).fileName())
        return false;
    return PathKey::canonicalPath(path) == PathKey::canonicalPath(*item.path);
}

void BookmarkRowModel::setRows(const QList<BookmarkRow> &rows)
{
    if (rows == m_rows)
        return;
    // With an equal count the view is only told to redraw, which keeps its scroll position and
    // persistent indexes. Two empty lists were already caught as equal, so the last index here is
    // at least 0.
    if (rows.size() == m_rows.size()) {
        m_rows = rows;
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int BookmarkRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant BookmarkRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const BookmarkRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.item.name;
    case Qt::ToolTipRole:
        return row.helpText();
    case rowRole:
        return QVariant::fromValue(row);
    default:
        return {};
    }
}

Qt::ItemFlags BookmarkRowModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::ItemIsDropEnabled;
    // ItemIsSelectable is left out, so the view cannot select a row itself; highlighting comes
    // from the row data.
    return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
}

QStringList BookmarkRowModel::mimeTypes() const
{
    return {QStringLiteral("text/plain"), QStringLiteral("text/uri-list")};
}

QMimeData *BookmarkRowModel::mimeData(const QModelIndexList &indexes) const
{
    // Only the first index is carried. The caller takes ownership of the returned data.
    if (indexes.isEmpty() || !indexes.first().isValid())
        return nullptr;
    auto *data = new QMimeData;
    data->setText(m_rows.at(indexes.first().row()).item.id.toString(QUuid::WithoutBraces).toUpper());
    return data;
}
