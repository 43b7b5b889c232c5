#pragma once

#include "Core/Plugins/PluginRuntime.h"

#include <QList>
#include <QString>
#include <QUrl>

// The file or folder a context menu was opened on, as a plug-in's items are matched against it.
struct PluginContextTarget {
    QUrl url;
    PluginContextTargetKind kind = PluginContextTargetKind::file;

    friend bool operator==(const PluginContextTarget &, const PluginContextTarget &) = default;
};

// The items one plug-in contributes to one context menu, in its registration order.
struct PluginContextMenuGroup {
    QString pluginID;
    QString pluginName;
    QList<PluginRuntime::ContextMenuItem> items;

    friend bool operator==(const PluginContextMenuGroup &, const PluginContextMenuGroup &) = default;
};
