#pragma once

#include <QString>

#include <optional>

// The colour a panel gives a badge or an action.
enum class PanelTint {
    neutral,
    positive,
    warning,
    negative,
    info,
};

// One of the five names exactly (letter case counts), else nothing.
std::optional<PanelTint> panelTintNamed(const QString &name);
QString panelTintName(PanelTint tint);
