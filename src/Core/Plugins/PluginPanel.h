#pragma once

#include "Core/Plugins/PanelSide.h"

#include <QString>

// A side panel a plug-in registered. Panels are the same panel when their ids are the same,
// whatever their titles.
struct PluginPanel {
    QString pluginID;
    QString pluginName;
    QString panelID;
    QString title;
    // The symbol shown for it; the host puts its own in place of an unknown one.
    QString symbol;
    PanelSide side = PanelSide::left;
    // Redrawn when the caret moves.
    bool followsCaret = false;

    // "<plug-in id>/<panel id>".
    QString id() const { return pluginID + QLatin1Char('/') + panelID; }

    friend bool operator==(const PluginPanel &a, const PluginPanel &b) { return a.id() == b.id(); }
};
