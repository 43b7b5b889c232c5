/*
 * Answers the display and accessible-text roles with a row's title, and others with nothing.
 */
#include "Views/Plugins/PanelListModel.h"

QVariant PanelListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount() || (role != Qt::DisplayRole && role != Qt::AccessibleTextRole))
        return {};
    return line(index.row()).title;
}
