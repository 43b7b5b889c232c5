#pragma once

#include <QString>

#include <optional>

// The dock a plug-in panel lives in.
enum class PanelSide {
    left,
    right,
};

// "left" or "right" exactly, else nothing.
std::optional<PanelSide> panelSideNamed(const QString &name);
QString panelSideName(PanelSide side);
