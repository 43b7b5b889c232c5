/*
 * Keeps credentials in a hash keyed by plug-in id and credential name, each with the binding it
 * was saved under. Reading compares that binding with the current one and drops the entry when
 * they differ. Writes first ask failure(), so a set failure leaves the hash untouched; reads do
 * not ask it.
 */
#include "Core/Plugins/MemorySecretStore.h"

std::optional<QString> MemorySecretStore::value(const QString &pluginID, const PluginSecret &secret)
{
    const auto key = std::make_pair(pluginID, secret.name);
    const auto found = m_entries.constFind(key);
    if (found == m_entries.constEnd())
        return std::nullopt;
    if (found->binding != binding(secret)) {
        // Removing invalidates the iterator, so nothing may be read through it afterwards.
        m_entries.remove(key);
        return std::nullopt;
    }
    return found->value;
}

std::optional<PluginSecretError> MemorySecretStore::failure(const QString &operation) const
{
    // An empty optional means the write may go ahead.
    if (!m_failure)
        return std::nullopt;
    return PluginSecretError {operation, *m_failure};
}

std::expected<void, PluginSecretError> MemorySecretStore::set(const QString &value, const QString &pluginID,
                                                              const PluginSecret &secret)
{
    if (const auto refused = failure(QStringLiteral("save")))
        return std::unexpected(*refused);
    m_entries.insert(std::make_pair(pluginID, secret.name), Entry {value, binding(secret)});
    return {};
}

std::expected<void, PluginSecretError> MemorySecretStore::remove(const QString &pluginID, const PluginSecret &secret)
{
    if (const auto refused = failure(QStringLiteral("remove")))
        return std::unexpected(*refused);
    // Removing a credential that is not stored also succeeds.
    m_entries.remove(std::make_pair(pluginID, secret.name));
    return {};
}

std::expected<void, PluginSecretError> MemorySecretStore::removeAll(const QString &pluginID)
{
    if (const auto refused = failure(QStringLiteral("remove")))
        return std::unexpected(*refused);
    m_entries.removeIf([&pluginID](const auto &entry) { return entry.key().first == pluginID; });
    return {};
}
