/*
 * Turns flat paths into the lines of a folder tree in two steps: ordering, which is kept while the
 * items stay the same, and filtering by the collapsed folders, which is redone for new items and
 * for each toggle. The collapsed paths are stored apart from the items, so a folder that
 * disappears and comes back is still collapsed.
 */
#include "Views/Plugins/PanelTreeModel.h"

void PanelTreeModel::setItems(const QList<PanelTreeItem> &items)
{
    // A re-render that sends the same paths keeps the order already worked out.
    if (items != m_items || m_ordered.empty()) {
        m_items = items;
        m_ordered = PanelTreeRows::ordered(m_items);
    }
    showVisible();
}

void PanelTreeModel::toggle(const QString &folder)
{
    // remove() tells whether the folder was in the set, which decides the direction.
    if (!m_collapsed.remove(folder))
        m_collapsed.insert(folder);
    showVisible();
}

void PanelTreeModel::showVisible()
{
    beginResetModel();
    m_visible = PanelTreeRows::visible(m_ordered, m_collapsed);
    endResetModel();
}

int PanelTreeModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_visible.size());
}

PanelListLine PanelTreeModel::line(int row) const
{
    const PanelTreeRows::Row &shown = m_visible.at(size_t(row));
    const PanelListLine::Chevron chevron = !shown.isFolder ? PanelListLine::Chevron::blank
        : m_collapsed.contains(shown.path)                 ? PanelListLine::Chevron::collapsed
                                                           : PanelListLine::Chevron::expanded;
    const std::optional<QString> badge = shown.badge && !shown.badge->isEmpty() ? shown.badge : std::nullopt;
    // The last value is the indent: a row at depth 2 gets 2 * 12 + 10 = 34.
    return {shown.name,
            std::nullopt,
            shown.isFolder ? QStringLiteral("folder") : QStringLiteral("doc.text"),
            badge,
            shown.badgeTint,
            chevron,
            shown.depth * indentPerLevel + 10};
}

PanelListModel::Metrics PanelTreeModel::metrics() const
{
    return {4, 2, 10, 11, 11};
}
