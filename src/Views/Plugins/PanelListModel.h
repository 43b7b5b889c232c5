#pragma once

#include "Views/Plugins/PanelListLine.h"

#include <QAbstractListModel>

// The lines of one list of a plug-in panel, for `PanelListView` and its delegate. Lines all
// have one height, so the list never measures more than the lines it paints.
class PanelListModel : public QAbstractListModel {
    Q_OBJECT

public:
    // How the block spaces its lines, in pixels.
    struct Metrics {
        int spacing = 6;
        int verticalInset = 3;
        int trailingInset = 10;
        // The leading symbol's width and size.
        int symbolFrame = 14;
        int symbolSize = 14;
    };

    using QAbstractListModel::QAbstractListModel;

    virtual PanelListLine line(int row) const = 0;
    virtual Metrics metrics() const = 0;
    // Whether any line has a detail under its title: every line is then that tall.
    virtual bool hasDetails() const { return false; }

    // The title, for what reads a model by its display role.
    QVariant data(const QModelIndex &index, int role) const override;
};
