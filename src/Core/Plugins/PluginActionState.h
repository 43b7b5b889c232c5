#pragma once

#include <QString>

#include <optional>

// What a host method may know of the plug-in calling it while the plug-in is loaded.
struct PluginActionState {
    // The manifest's name.
    QString pluginName;
    // Up only while a command, a context-menu item or a panel action called in directly; down
    // after an await, in a timer or at the top level.
    bool isHandlingUserAction = false;
    // The title of the command, context-menu item or merge action running now.
    std::optional<QString> runningCommandTitle;

    friend bool operator==(const PluginActionState &, const PluginActionState &) = default;
};
