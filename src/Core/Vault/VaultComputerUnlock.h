#pragma once

#include "Core/Vault/VaultKeychainError.h"
#include "Platform/SecretBytes.h"

#include <QUuid>

#include <expected>
#include <functional>

// This computer's way of keeping a vault's content key for unlocking without the password: a
// presence check by the system's authority before the key is read from the keyring. The real one
// is `VaultSystemUnlock`; tests give one of their own.
class VaultComputerUnlock {
public:
    using Done = std::function<void(std::expected<void, VaultKeychainError>)>;

    virtual ~VaultComputerUnlock() = default;

    // Main thread. Asks the person to confirm they are at the computer; `done` is called on the
    // main thread once they answered, or at once with `cancelled` by `cancelPresence`.
    virtual void confirmPresence(Done done) = 0;
    virtual void cancelPresence() = 0;
    // Main thread. Whether the authority knows the unlock action at all; `done` as above.
    virtual void checkRegistered(Done done) = 0;

    // Any thread; they block until the keyring answers, so never on the main thread.
    virtual std::expected<SecretBytes, VaultKeychainError> read(const QUuid &localId) = 0;
    virtual std::expected<void, VaultKeychainError> store(const SecretBytes &key, const QUuid &localId) = 0;
    virtual std::expected<void, VaultKeychainError> remove(const QUuid &localId) = 0;

protected:
    VaultComputerUnlock() = default;
};
