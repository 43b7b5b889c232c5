#include "Views/Plugins/PanelRowModel.h"

#include <algorithm>

void PanelRowModel::setRows(const QList<PanelRow> &rows)
{
    beginResetModel();
    m_rows = rows;
    m_hasDetails = std::ranges::any_of(m_rows, [](const PanelRow &row) { return row.detail.has_value(); });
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
