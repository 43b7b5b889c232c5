#pragma once

#include "Core/Vault/VaultKeychainError.h"

#include <QDBusConnection>
#include <QString>

#include <expected>
#include <functional>
#include <memory>

class QDBusPendingCallWatcher;

// Proof that a person is at this computer before its unlock item is handed out: polkit's
// CheckAuthorization of the action "com.halvenor.vault.unlock" for this program's connection on
// the system bus, with user interaction allowed, so that the system shows its own authentication
// dialog (the account password, or a fingerprint where the system has one set up). The action's
// rule (auth_self for an active session) guards against someone at an unlocked computer; it does
// not guard against programs running as the user, which can reach the keyring's items directly
// while the keyring is open.
//
// polkitd reads its actions only from /usr/share/polkit-1/actions: installed elsewhere, the
// action is unknown and every check fails with `notRegistered`. Main thread only.
class VaultPresence {
public:
    static constexpr const char *actionId = "com.halvenor.vault.unlock";

    using Done = std::function<void(std::expected<void, VaultKeychainError>)>;

    explicit VaultPresence(QDBusConnection bus = QDBusConnection::systemBus());
    // Cancels a check under way.
    ~VaultPresence();
    VaultPresence(const VaultPresence &) = delete;
    VaultPresence &operator=(const VaultPresence &) = delete;

    // Asks the authority and calls `done` on this thread once it answers, however long the person
    // takes at the dialog (the bus's usual time limit does not apply). A check already under way
    // is cancelled first.
    void check(Done done);
    // Ends the check under way (the vault was locked): the dialog is withdrawn and `done` is told
    // `cancelled` at once.
    void cancel();
    bool isChecking() const { return m_watcher != nullptr; }

private:
    void finish(std::expected<void, VaultKeychainError> result);

    QDBusConnection m_bus;
    QString m_cancellationId;
    std::unique_ptr<QDBusPendingCallWatcher> m_watcher;
    Done m_done;
};
