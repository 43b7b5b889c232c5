#pragma once

#include "Core/Plugins/PluginSecretStoring.h"

#include <QString>

class SecretServiceKeyring;

// Plug-in credentials in the desktop's keyring: one item per plug-in and credential, with the
// attributes "service" (`prefix` + ":" + plug-in id), "account" (the credential's name) and
// "binding", labelled "Halvenor — " + the credential's label, so that
// `secret-tool lookup service <service> account <name>` finds it. Nothing is kept in memory:
// every read asks the keyring. Without a keyring reads find nothing and writes fail saying so.
class KeychainSecretStore : public PluginSecretStoring {
public:
    static constexpr const char *schemaName = "com.halvenor.plugin-secret";
    // What each window's store puts before the plug-in id.
    static constexpr const char *defaultPrefix = "com.halvenor.plugin-secret";

    // The session's keyring by default.
    explicit KeychainSecretStore(const QString &prefix = QString::fromLatin1(defaultPrefix));
    KeychainSecretStore(const QString &prefix, SecretServiceKeyring &keyring);

    const QString &prefix() const { return m_prefix; }

    std::optional<QString> value(const QString &pluginID, const PluginSecret &secret) override;
    std::expected<void, PluginSecretError> set(const QString &value, const QString &pluginID,
                                               const PluginSecret &secret) override;
    std::expected<void, PluginSecretError> remove(const QString &pluginID, const PluginSecret &secret) override;
    std::expected<void, PluginSecretError> removeAll(const QString &pluginID) override;

private:
    QByteArray service(const QString &pluginID) const;

    QString m_prefix;
    SecretServiceKeyring &m_keyring;
};
