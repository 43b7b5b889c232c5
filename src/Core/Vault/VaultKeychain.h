#pragma once

#include "Core/Vault/VaultKeychainError.h"
#include "Platform/SecretBytes.h"
#include "Platform/SecretServiceKeyring.h"
#include "Platform/SerialQueue.h"

#include <QUuid>

#include <expected>
#include <memory>

// This computer's unlock item for a vault: its content key in the desktop's keyring (the Secret
// Service), under the schema "com.halvenor.vault.local-key", found by the attributes "service"
// (the schema's name again: items are matched by attributes alone, and other programs' items
// have accounts too) and "account", the item's local id as upper-case UUID text, and held as 32
// binary bytes. The item never leaves
// this computer and is not part of the vault file. While the keyring is open, the Secret Service
// hands items to any program the user runs: what makes a release wait for the person is the
// presence check (`VaultPresence`) that comes before `read`.
//
// A read may make the keyring prompt for its password and wait for the person, so every call runs
// on a worker of its own, with a keyring connection that belongs to that worker; each call blocks
// its caller until the keyring answers, and `read` is to be called off the main thread.
class VaultKeychain {
public:
    static constexpr const char *schemaName = "com.halvenor.vault.local-key";
    static constexpr const char *serviceKey = "service";
    static constexpr const char *accountKey = "account";
    static constexpr const char *contentType = "application/octet-stream";
    static QString itemLabel() { return u"Halvenor Vault — local unlock"_qs; }

    VaultKeychain();
    ~VaultKeychain();
    VaultKeychain(const VaultKeychain &) = delete;
    VaultKeychain &operator=(const VaultKeychain &) = delete;

    // Stores `key` under `localId`; an item already there is refused (`duplicate`) and kept.
    std::expected<void, VaultKeychainError> store(const SecretBytes &key, const QUuid &localId);
    // The 32 key bytes of the item `localId`.
    std::expected<SecretBytes, VaultKeychainError> read(const QUuid &localId);
    // Removes the item `localId`; one already gone counts as removed.
    std::expected<void, VaultKeychainError> remove(const QUuid &localId);

    // The attributes that name the item of `localId`.
    static SecretServiceKeyring::Attributes query(const QUuid &localId);

private:
    SerialQueue m_queue;
    // Made, used and destroyed on the worker alone.
    std::unique_ptr<SecretServiceKeyring> m_keyring;
};
