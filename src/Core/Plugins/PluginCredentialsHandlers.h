#pragma once

#include "Core/Plugins/PluginSecret.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class PluginSecretStoring;

// What the host object of one plug-in may ask about its network consent and its credentials,
// each bound to that plug-in by whoever loads it. An unset closure means that this build or
// window offers nothing there: the methods that need it refuse or answer no.
struct PluginCredentialsHandlers {
    // Whether the user has granted the plug-in network access (also gates storing credentials).
    std::function<bool()> networkAllowed;
    // A declared credential's stored value, or none.
    std::function<std::optional<QString>(const PluginSecret &)> secretProvider;
    // Storing and erasing a value: the text the script receives when it failed, else none.
    std::function<std::optional<QString>(const PluginSecret &, const QString &)> secretWriter;
    std::function<std::optional<QString>(const PluginSecret &)> secretEraser;

    // Handlers over `store` for the plug-in `pluginID`. Once the store is gone, reads find
    // nothing and writes fail as for a keyring that cannot be reached.
    static PluginCredentialsHandlers over(const std::shared_ptr<PluginSecretStoring> &store, const QString &pluginID,
                                          std::function<bool()> networkAllowed);
};
