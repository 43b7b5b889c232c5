#pragma once

#include "Core/Plugins/PanelRow.h"
#include "Views/Plugins/PanelListModel.h"

#include <QList>

// The rows of a "rows" block as list lines.
class PanelRowModel : public PanelListModel {
    Q_OBJECT

public:
    using PanelListModel::PanelListModel;

    // The rows are shared with the node they came from, not copied.
    void setRows(const QList<PanelRow> &rows);
    const QList<PanelRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    PanelListLine line(int row) const override;
    Metrics metrics() const override;
    bool hasDetails() const override { return m_hasDetails; }

private:
    QList<PanelRow> m_rows;
    bool m_hasDetails = false;
};
