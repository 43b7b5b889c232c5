#pragma once

#include <QString>

// Why this computer could not keep or hand out a vault's key. The vault itself is never affected:
// its password and recovery key still open it, and `message` says so.
struct VaultKeychainError {
    enum class Code {
        // No Secret Service answers on the session bus.
        noSecretService,
        // The keyring stayed locked (nobody unlocked it at its prompt).
        keyringLocked,
        // No unlock item with this id.
        itemMissing,
        // An unlock item with this id is already there; it is kept as it was.
        duplicate,
        // The item holds something other than a 32-byte key.
        notAVaultKey,
        // The system has no authentication rule for the vault's unlock action.
        notRegistered,
        // The system's authentication service (polkit) does not answer.
        noAuthority,
        // The person dismissed the authentication dialog, or a lock cancelled it.
        cancelled,
        // Authentication failed or was refused.
        failed,
        // The keyring refused, in its own words.
        keyring,
    };

    Code code = Code::failed;
    QString detail;

    // The error of `code` with its own detail.
    static VaultKeychainError of(Code code);
    static VaultKeychainError withDetail(Code code, const QString &detail);

    // "Computer unlock is unavailable: " + detail + ". Your vault password and recovery key
    // still open this vault."
    QString message() const;

    friend bool operator==(const VaultKeychainError &, const VaultKeychainError &) = default;
};
