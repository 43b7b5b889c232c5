#pragma once

#include "Core/Plugins/PluginLoadError.h"
#include "Core/Plugins/PluginManifest.h"

#include <QString>

#include <expected>

// One plug-in folder as read from disk: its manifest checked, its main script found inside it.
struct PluginBundle {
    // The folder as it was given, links not resolved.
    QString path;
    PluginManifest manifest;
    // Set by the manager for the folders of the built-in directory, which can be switched off
    // but never replaced or removed.
    bool isBuiltIn = false;

    const QString &id() const { return manifest.id; }

    // The folder at `folder`: "manifest.json" a regular file of at most `largestManifest` bytes
    // that decodes, an API this host speaks, and "main" a relative path to a regular file of
    // valid UTF-8 that stays inside the folder once links are resolved.
    static std::expected<PluginBundle, PluginLoadError> read(const QString &folder);

    // A manifest past this is no manifest: it is refused before it is read.
    static constexpr qint64 largestManifest = 1024 * 1024;

    friend bool operator==(const PluginBundle &, const PluginBundle &) = default;
};
