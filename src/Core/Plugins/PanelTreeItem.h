#pragma once

#include "Core/Plugins/PanelTint.h"

#include <QString>

#include <optional>

// One path of a "tree" block; the views build the folders from its "/"-separated pieces.
struct PanelTreeItem {
    QString path;
    std::optional<QString> badge;
    std::optional<PanelTint> badgeTint;

    friend bool operator==(const PanelTreeItem &, const PanelTreeItem &) = default;
};
