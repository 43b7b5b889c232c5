/*
 * Builds the closures through which one plug-in's host object reaches the credential store. They
 * share a weak reference to the store and a copy of the plug-in's id, so they may outlive the
 * store without keeping it alive. Failures come back as text for the script, whether the store
 * reported them or is gone.
 */
#include "Core/Plugins/PluginCredentialsHandlers.h"

#include "Core/Plugins/PluginSecretError.h"
#include "Core/Plugins/PluginSecretStoring.h"

#include <expected>

namespace {

QString credentialsStoreGone(const QString &operation)
{
    return PluginSecretError{operation, u"the window that kept this credential has closed"_qs}.description();
}

// Turns the result round for the script: success becomes no value, and an error becomes its
// description.
std::optional<QString> credentialFailure(const std::expected<void, PluginSecretError> &done)
{
    return done ? std::nullopt : std::optional(done.error().description());
}

} // namespace

PluginCredentialsHandlers PluginCredentialsHandlers::over(const std::shared_ptr<PluginSecretStoring> &store,
                                                          const QString &pluginID, std::function<bool()> networkAllowed)
{
    // Capturing `store` itself would keep it alive as long as any handler exists. A null `store`
    // behaves like one that has gone.
    const std::weak_ptr<PluginSecretStoring> weakStore = store;
    PluginCredentialsHandlers handlers;
    handlers.networkAllowed = std::move(networkAllowed);
    handlers.secretProvider = [weakStore, pluginID](const PluginSecret &secret) -> std::optional<QString> {
        // The lock holds the store until the call returns, so it cannot be destroyed halfway
        // through.
        const auto kept = weakStore.lock();
        return kept ? kept->value(pluginID, secret) : std::nullopt;
    };
    handlers.secretWriter = [weakStore, pluginID](const PluginSecret &secret, const QString &value) -> std::optional<QString> {
        const auto kept = weakStore.lock();
        return kept ? credentialFailure(kept->set(value, pluginID, secret)) : credentialsStoreGone(u"save"_qs);
    };
    handlers.secretEraser = [weakStore, pluginID](const PluginSecret &secret) -> std::optional<QString> {
        const auto kept = weakStore.lock();
        return kept ? credentialFailure(kept->remove(pluginID, secret)) : credentialsStoreGone(u"remove"_qs);
    };
    return handlers;
}
