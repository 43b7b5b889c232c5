#pragma once

#include "Core/Plugins/PluginArchiveError.h"
#include "Core/Plugins/PreparedPluginArchive.h"

#include <QString>

#include <expected>

// Plug-in packages: one ZIP file "<name>.halvenorplugin.zip" holding one plug-in folder.
namespace PluginArchive {

// Limits, exact.
inline constexpr qint64 largestPackage = 52'428'800;
inline constexpr qint64 mostEntries = 1000;
inline constexpr qint64 largestExpanded = 20'971'520;

// Checks the package at `path` from its central directory alone (no link, no unsafe path, at
// most `mostEntries` entries and `largestExpanded` bytes, exactly one top-level folder ending in
// ".halvenorplugin"), unpacks it into a new "HalvenorPlugin-<UUID>" in the temporary folder,
// checks the unpacked tree again and reads the folder as a plug-in. On failure nothing is left.
// Synchronous.
[[nodiscard]] std::expected<PreparedPluginArchive, PluginArchiveError> prepare(const QString &path);

} // namespace PluginArchive
