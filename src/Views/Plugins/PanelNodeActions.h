#pragma once

#include "Core/Plugins/PanelSection.h"

#include <QString>

#include <functional>

// What a plug-in panel's node views report, and what they ask, of the panel that shows them.
struct PanelNodeActions {
    // A row, tree file, action or button was chosen: its id.
    std::function<void(const QString &id)> select;
    std::function<void(const QString &fieldID, const QString &value)> submit;
    // Empty while the panel's plug-in listens for no changes: a field then sends none.
    std::function<void(const QString &fieldID, const QString &value)> change;
    std::function<bool(const PanelSection &section)> isCollapsed;
    std::function<void(const PanelSection &section)> toggle;
};
