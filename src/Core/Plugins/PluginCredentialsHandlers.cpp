#include "Core/Plugins/PluginCredentialsHandlers.h"

#include "Core/Plugins/PluginSecretStoring.h"

namespace {

PluginSecretError credentialsStoreGone(const QString &operation)
{
    return {operation, u"the window that kept this credential has closed"_qs};
}

} // namespace

PluginCredentialsHandlers PluginCredentialsHandlers::over(const std::shared_ptr<PluginSecretStoring> &store,
                                                          const QString &pluginID, std::function<bool()> networkAllowed)
{
    const std::weak_ptr<PluginSecretStoring> weakStore = store;
    PluginCredentialsHandlers handlers;
    handlers.networkAllowed = std::move(networkAllowed);
    handlers.secretProvider = [weakStore, pluginID](const PluginSecret &secret) -> std::optional<QString> {
        const auto kept = weakStore.lock();
        return kept ? kept->value(pluginID, secret) : std::nullopt;
    };
    handlers.secretWriter = [weakStore, pluginID](const PluginSecret &secret,
                                                  const QString &value) -> std::expected<void, PluginSecretError> {
        const auto kept = weakStore.lock();
        return kept ? kept->set(value, pluginID, secret) : std::unexpected(credentialsStoreGone(u"save"_qs));
    };
    handlers.secretEraser = [weakStore, pluginID](const PluginSecret &secret) -> std::expected<void, PluginSecretError> {
        const auto kept = weakStore.lock();
        return kept ? kept->remove(pluginID, secret) : std::unexpected(credentialsStoreGone(u"remove"_qs));
    };
    return handlers;
}
