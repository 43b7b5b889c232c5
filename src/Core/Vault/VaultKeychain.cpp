/*
 * Keeps vault keys in the desktop's keyring, one item for each local id. Every use of `m_keyring`,
 * from its making to its destruction, is a job passed to `m_queue`, and the caller waits for the
 * job's result. Failures of the keyring go through `keyringFailure`, and copies of a secret held
 * in a `QByteArray` are wiped as soon as they have served.
 */
#include "Core/Vault/VaultKeychain.h"

#include "Core/Vault/VaultCipher.h"
#include "Core/Vault/VaultJson.h"

namespace {

using KeychainCode = VaultKeychainError::Code;

// An unreachable service is reported before a locked keyring; whatever is neither keeps the
// keyring's own message.
std::unexpected<VaultKeychainError> keyringFailure(const SecretServiceError &error)
{
    if (error.unreachable)
        return std::unexpected(VaultKeychainError::of(KeychainCode::noSecretService));
    if (error.locked)
        return std::unexpected(VaultKeychainError::of(KeychainCode::keyringLocked));
    return std::unexpected(VaultKeychainError::withDetail(KeychainCode::keyring, error.message));
}

} // namespace

VaultKeychain::VaultKeychain() : m_queue(u"com.halvenor.vault.keychain"_qs)
{
    m_queue.sync([this] { m_keyring = std::make_unique<SecretServiceKeyring>(); });
}

VaultKeychain::~VaultKeychain()
{
    // Left to the member's own destructor, the keyring would be destroyed on the caller's thread
    // and not on the worker.
    m_queue.sync([this] { m_keyring.reset(); });
}

SecretServiceKeyring::Attributes VaultKeychain::query(const QUuid &localId)
{
    return {{serviceKey, schemaName}, {accountKey, VaultJson::uuidText(localId).toUtf8()}};
}

std::expected<void, VaultKeychainError> VaultKeychain::store(const SecretBytes &key, const QUuid &localId)
{
    // The search and the store are one job, so no other call on this object can add the same id
    // between them. Capturing by reference works because `sync` returns only after the job has
    // run.
    return m_queue.sync([&]() -> std::expected<void, VaultKeychainError> {
        // The keyring would quietly replace an item of equal attributes.
        auto found = m_keyring->find(schemaName, query(localId));
        if (found && *found) {
            wipeBytes((*found)->secret);
            return std::unexpected(VaultKeychainError::of(KeychainCode::duplicate));
        }
        if (!found)
            return keyringFailure(found.error());
        // This constructor copies the bytes, so wiping `secret` afterwards leaves the caller's
        // `key` as it was.
        QByteArray secret(reinterpret_cast<const char *>(key.data()), key.size());
        const auto stored = m_keyring->store(schemaName, query(localId), itemLabel(), secret, contentType);
        wipeBytes(secret);
        if (!stored)
            return keyringFailure(stored.error());
        return {};
    });
}

std::expected<SecretBytes, VaultKeychainError> VaultKeychain::read(const QUuid &localId)
{
    return m_queue.sync([&]() -> std::expected<SecretBytes, VaultKeychainError> {
        auto found = m_keyring->find(schemaName, query(localId));
        if (!found)
            return keyringFailure(found.error());
        if (!*found)
            return std::unexpected(VaultKeychainError::of(KeychainCode::itemMissing));
        // A reference, so that the wipe reaches the found item's own array. It comes before the
        // size check, so an item of the wrong length is wiped as well.
        QByteArray &secret = (*found)->secret;
        SecretBytes key(secret);
        wipeBytes(secret);
        if (key.size() != VaultCipher::keySize)
            return std::unexpected(VaultKeychainError::of(KeychainCode::notAVaultKey));
        return key;
    });
}

std::expected<void, VaultKeychainError> VaultKeychain::remove(const QUuid &localId)
{
    return m_queue.sync([&]() -> std::expected<void, VaultKeychainError> {
        if (const auto cleared = m_keyring->clear(schemaName, query(localId)); !cleared)
            return keyringFailure(cleared.error());
        return {};
    });
}
