#pragma once

#include "Core/Plugins/PanelTint.h"

#include <QString>

#include <optional>

// One painted line of a plug-in panel's list (a row of a "rows" block, a row of a path tree):
// what the list's delegate draws, whatever the block.
struct PanelListLine {
    enum class Chevron {
        // No chevron column at all.
        none,
        // The column kept empty, so names line up with folders'.
        blank,
        collapsed,
        expanded,
    };

    QString title;
    std::optional<QString> detail;
    // The leading symbol; none leaves no slot for it.
    std::optional<QString> symbol;
    std::optional<QString> badge;
    std::optional<PanelTint> badgeTint;
    Chevron chevron = Chevron::none;
    // Leading inset, in pixels.
    int indent = 10;
};
