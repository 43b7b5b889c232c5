#pragma once

#include "Core/Plugins/PluginCredentialsHandlers.h"

#include <QString>

#include <optional>

struct PluginManifest;

// The credential methods of a plug-in's host object: `hasSecret(name)`, `setSecret(name,
// value)` and `clearSecret(name)`. A script may store, clear and ask about a value it declared,
// never read one. `manifest` is null once the plug-in's runtime is gone. The setters return the
// refusal or failure text for the script, and nothing on success.
namespace PluginCredentials {

// The most UTF-8 bytes a value may have.
inline constexpr qsizetype largestValue = 4096;

bool hasSecret(const PluginManifest *manifest, const PluginCredentialsHandlers &handlers, const QString &name);
std::optional<QString> setSecret(const PluginManifest *manifest, const PluginCredentialsHandlers &handlers,
                                 const QString &name, const QString &value);
std::optional<QString> clearSecret(const PluginManifest *manifest, const PluginCredentialsHandlers &handlers,
                                   const QString &name);

// The refusal of every network method and of storing credentials while the user has not
// granted `pluginName` network access.
QString networkSwitchedOff(const QString &pluginName);

// Whether `text` holds a character that would end or split an HTTP header line: CR, LF or NUL.
bool breaksHeaderLine(QStringView text);

} // namespace PluginCredentials
