#pragma once

#include "Core/Plugins/PanelTint.h"

#include <QString>

#include <optional>

// One symbol button of an "actions" block.
struct PanelAction {
    QString id;
    QString title;
    QString symbol;
    bool isEnabled = true;
    std::optional<PanelTint> tint;

    friend bool operator==(const PanelAction &, const PanelAction &) = default;
};
