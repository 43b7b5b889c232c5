#pragma once

#include "Core/Toolbar/ToolbarAction.h"

#include <QList>
#include <QString>

// A run of toolbar controls that belong together, named for accessibility.
struct ToolbarGroup {
    QString id;
    QString name;
    // Sits at the toolbar's leading edge rather than in its centre.
    bool isLeading = false;
    // A leading group with an item of its own rather than a share of the leading one.
    bool standsAlone = false;
    QList<ToolbarAction> actions;

    friend bool operator==(const ToolbarGroup &, const ToolbarGroup &) = default;
};
