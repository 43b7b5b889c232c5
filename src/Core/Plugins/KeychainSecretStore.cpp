/*
 * Maps each credential to one keyring item and reads, replaces or deletes it through the keyring
 * reference it holds. Service and account identify the item, while the binding is stored beside
 * them and compared on reading, so a credential whose binding has changed is deleted instead of
 * returned. Writing clears first and stores second. Keyring failures on writes become errors that
 * carry the operation's name; a read answers with an empty optional instead.
 */
#include "Core/Plugins/KeychainSecretStore.h"

#include "Platform/SecretServiceKeyring.h"

#include <QStringDecoder>

namespace {

using Attributes = SecretServiceKeyring::Attributes;

const QByteArray keychainServiceKey = QByteArrayLiteral("service");
const QByteArray keychainAccountKey = QByteArrayLiteral("account");
const QByteArray keychainBindingKey = QByteArrayLiteral("binding");

std::optional<QString> keychainUtf8(const QByteArray &bytes)
{
    // Stateless makes a sequence cut off at the end count as an error, and ConvertInitialBom keeps
    // a leading byte order mark as part of the secret.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // The decoding runs on conversion to QString, so the error can only be asked for afterwards.
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

KeychainSecretStore::KeychainSecretStore(const QString &prefix) : KeychainSecretStore(prefix, SecretServiceKeyring::session()) {}

// The keyring is held by reference and has to outlive the store.
KeychainSecretStore::KeychainSecretStore(const QString &prefix, SecretServiceKeyring &keyring) : m_prefix(prefix), m_keyring(keyring) {}

QByteArray KeychainSecretStore::service(const QString &pluginID) const
{
    // Prefix "p" and plug-in "a.b" give "p:a.b".
    return (m_prefix + QLatin1Char(':') + pluginID).toUtf8();
}

std::optional<QString> KeychainSecretStore::value(const QString &pluginID, const PluginSecret &secret)
{
    // The binding stays out of the search, so an item with an outdated one is still found and can
    // be cleared below.
    const Attributes item = {{keychainServiceKey, service(pluginID)}, {keychainAccountKey, secret.name.toUtf8()}};
    const auto found = m_keyring.find(schemaName, item);
    if (!found || !*found)
        return std::nullopt;
    const auto binding = (*found)->attributes.constFind(keychainBindingKey);
    // An item without a binding is treated like one with the wrong binding.
    if (binding == (*found)->attributes.constEnd() || *binding != PluginSecretStoring::binding(secret).toUtf8()) {
        // Bound to where the credential no longer goes: never to be sent again.
        (void)m_keyring.clear(schemaName, item);
        return std::nullopt;
    }
    return keychainUtf8((*found)->secret);
}

std::expected<void, PluginSecretError> KeychainSecretStore::set(const QString &value, const QString &pluginID,
                                                                const PluginSecret &secret)
{
    const Attributes item = {{keychainServiceKey, service(pluginID)}, {keychainAccountKey, secret.name.toUtf8()}};
    // One item per credential: the old one goes first, whatever binding it had.
    if (const auto cleared = m_keyring.clear(schemaName, item); !cleared)
        return std::unexpected(PluginSecretError {cleared.error().unreachable ? u"save"_qs : u"update"_qs, cleared.error().message});
    Attributes stored = item;
    stored.append({keychainBindingKey, PluginSecretStoring::binding(secret).toUtf8()});
    // The old item is gone by now, so a failure here leaves the credential without a value.
    if (const auto saved = m_keyring.store(schemaName, stored, u"Halvenor — "_qs + secret.label, value.toUtf8()); !saved)
        return std::unexpected(PluginSecretError {u"save"_qs, saved.error().message});
    return {};
}

std::expected<void, PluginSecretError> KeychainSecretStore::remove(const QString &pluginID, const PluginSecret &secret)
{
    const auto cleared = m_keyring.clear(schemaName, {{keychainServiceKey, service(pluginID)}, {keychainAccountKey, secret.name.toUtf8()}});
    if (!cleared)
        return std::unexpected(PluginSecretError {u"remove"_qs, cleared.error().message});
    return {};
}

std::expected<void, PluginSecretError> KeychainSecretStore::removeAll(const QString &pluginID)
{
    // Without an account the attributes name the plug-in rather than one of its credentials.
    const auto cleared = m_keyring.clear(schemaName, {{keychainServiceKey, service(pluginID)}});
    if (!cleared)
        return std::unexpected(PluginSecretError {u"remove"_qs, cleared.error().message});
    return {};
}
