#pragma once

#include "Core/Plugins/PanelTreeItem.h"
#include "Views/Plugins/PanelListModel.h"
#include "Views/Plugins/PanelTreeRows.h"

#include <QList>
#include <QSet>

#include <vector>

// The visible rows of a path tree as list lines, and the folders the person collapsed, which
// outlive the items they were collapsed in.
class PanelTreeModel : public PanelListModel {
    Q_OBJECT

public:
    static constexpr int indentPerLevel = 12;

    using PanelListModel::PanelListModel;

    void setItems(const QList<PanelTreeItem> &items);
    const QList<PanelTreeItem> &items() const { return m_items; }
    const std::vector<PanelTreeRows::Row> &rows() const { return m_visible; }
    const QSet<QString> &collapsed() const { return m_collapsed; }
    // Collapses an expanded folder, expands a collapsed one.
    void toggle(const QString &folder);

    int rowCount(const QModelIndex &parent = {}) const override;
    PanelListLine line(int row) const override;
    Metrics metrics() const override;

private:
    void showVisible();

    QList<PanelTreeItem> m_items;
    std::vector<PanelTreeRows::Row> m_ordered;
    std::vector<PanelTreeRows::Row> m_visible;
    QSet<QString> m_collapsed;
};
