#pragma once

#include <QString>

#include <functional>

// What the plug-in manager sheet asks of its window beyond the manager: the catalogue sheet,
// the install panel, the error alert and the file manager. Each may be left unset (nothing
// happens).
struct PluginSheetActions {
    std::function<void()> showCatalog;
    std::function<void()> installPanel;
    std::function<void(const QString &message)> presentError;
    // Shows the file or folder selected in the file manager.
    std::function<void(const QString &path)> reveal;
};
