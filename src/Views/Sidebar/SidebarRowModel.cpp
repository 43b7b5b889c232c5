#include "Views/Sidebar/SidebarRowModel.h"

void SidebarRowModel::setRows(const QList<SidebarRow> &rows)
{
    if (rows == m_rows)
        return;
    if (rows.size() == m_rows.size()) {
        // Same length: the rows stay and only their drawing is renewed, so hover and scroll
        // position survive a name or a mark changing.
        m_rows = rows;
        if (!m_rows.isEmpty())
            emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = rows;
    endResetModel();
}

int SidebarRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarRowModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const SidebarRow &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return row.text;
    case Qt::ToolTipRole:
        return row.tooltip.isEmpty() ? QVariant() : QVariant(row.tooltip);
    case rowRole:
        return QVariant::fromValue(row);
    default:
        return {};
    }
}
