#pragma once

#include "Core/Vault/VaultComputerUnlock.h"
#include "Core/Vault/VaultKeychain.h"
#include "Core/Vault/VaultPresence.h"

#include <QDBusConnection>

// Computer unlock as this desktop offers it: polkit confirms the person, the Secret Service keeps
// the key.
class VaultSystemUnlock : public VaultComputerUnlock {
public:
    explicit VaultSystemUnlock(QDBusConnection systemBus = QDBusConnection::systemBus());

    void confirmPresence(Done done) override;
    void cancelPresence() override;
    void checkRegistered(Done done) override;
    std::expected<SecretBytes, VaultKeychainError> read(const QUuid &localId) override;
    std::expected<void, VaultKeychainError> store(const SecretBytes &key, const QUuid &localId) override;
    std::expected<void, VaultKeychainError> remove(const QUuid &localId) override;

private:
    QDBusConnection m_systemBus;
    VaultPresence m_presence;
    VaultKeychain m_keychain;
};
