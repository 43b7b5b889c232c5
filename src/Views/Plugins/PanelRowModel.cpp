#include "Views/Plugins/PanelRowModel.h"

#include <algorithm>

void PanelRowModel::setRows(const QList<PanelRow> &rows)
{
    if (rows == m_rows)
        return;
    const bool hasDetails = std::ranges::any_of(rows, [](const PanelRow &row) { return row.detail.has_value(); });
    // As many rows as tall as before: only what they say changed, and the list keeps its
    // size, so nothing around it is laid out again.
    if (rows.size() == m_rows.size() && hasDetails == m_hasDetails) {
        m_rows = rows;
        emit dataChanged(index(0), index(int(m_rows.size()) - 1));
        return;
    }
    beginResetModel();
    m_rows = rows;
    m_hasDetails = hasDetails;
    endResetModel();
}

int PanelRowModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

PanelListLine PanelRowModel::line(int row) const
{
    const PanelRow &shown = m_rows.at(row);
    return {shown.title, shown.detail, shown.symbol, shown.badge, shown.badgeTint, PanelListLine::Chevron::none, 10};
}

PanelListModel::Metrics PanelRowModel::metrics() const
{
    return {6, 3, 10, 14, 14};
}
