#pragma once

#include "Core/Plugins/PanelTint.h"

#include <QString>

#include <optional>

// One row of a "rows" block; `id` is what the panel reports when it is chosen.
struct PanelRow {
    QString id;
    QString title;
    std::optional<QString> detail;
    std::optional<QString> symbol;
    std::optional<QString> badge;
    std::optional<PanelTint> badgeTint;

    friend bool operator==(const PanelRow &, const PanelRow &) = default;
};
