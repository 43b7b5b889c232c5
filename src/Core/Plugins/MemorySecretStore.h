#pragma once

#include "Core/Plugins/PluginSecretStoring.h"

#include <QHash>
#include <QString>

#include <optional>
#include <utility>

// Credentials kept in memory only, with the keyring store's rules: for tests, and for whatever
// must run without a keyring. A failure can be set to stand in for a keyring that refuses writes.
class MemorySecretStore : public PluginSecretStoring {
public:
    struct Entry {
        QString value;
        QString binding;
    };

    std::optional<QString> value(const QString &pluginID, const PluginSecret &secret) override;
    std::expected<void, PluginSecretError> set(const QString &value, const QString &pluginID,
                                               const PluginSecret &secret) override;
    std::expected<void, PluginSecretError> remove(const QString &pluginID, const PluginSecret &secret) override;
    std::expected<void, PluginSecretError> removeAll(const QString &pluginID) override;

    // What is stored, by plug-in id and credential name.
    const QHash<std::pair<QString, QString>, Entry> &entries() const { return m_entries; }
    // While set, every write fails with this reason (the operation is filled in).
    void setFailure(std::optional<QString> message) { m_failure = std::move(message); }

private:
    std::optional<PluginSecretError> failure(const QString &operation) const;

    QHash<std::pair<QString, QString>, Entry> m_entries;
    std::optional<QString> m_failure;
};
