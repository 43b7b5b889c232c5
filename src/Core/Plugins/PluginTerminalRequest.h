#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// A plug-in's request to type command lines into a terminal of the window, where the user sees
// them run.
struct PluginTerminalRequest {
    // The requesting plug-in's manifest id and name.
    QString pluginID;
    QString pluginName;
    // The terminal's name: the script's, else the plug-in's.
    QString name;
    // The working folder, a file URL without "." or "..".
    QUrl directory;
    // Each trimmed, in order.
    QStringList commands;

    // The commands on one line: joined by "; ", or by a space after a command ending in "&".
    QString typedLine() const;

    friend bool operator==(const PluginTerminalRequest &, const PluginTerminalRequest &) = default;
};
