#pragma once

#include "Views/Sidebar/SidebarRow.h"

#include <QAbstractListModel>
#include <QList>

// The rows of a sidebar list. Setting the same rows again changes nothing, so a panel may hand
// over its rows on every change of the window without the list being rebuilt.
class SidebarRowModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        rowRole = Qt::UserRole + 1,
    };

    using QAbstractListModel::QAbstractListModel;

    void setRows(const QList<SidebarRow> &rows);
    const QList<SidebarRow> &rows() const { return m_rows; }

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

private:
    QList<SidebarRow> m_rows;
};

Q_DECLARE_METATYPE(SidebarRow)
