#pragma once

#include "Core/Vault/VaultEnvelope.h"
#include "Core/Vault/VaultError.h"
#include "Core/Vault/VaultNote.h"
#include "Platform/SecretBytes.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <span>

// Every cryptographic operation on a vault, as stateless functions on values: they never touch
// the disk, the window or the keyring, and may run on any thread. Three keys: the content key
// (32 random bytes, made once, never changed) seals the notes; the password key (PBKDF2 of the
// password over the envelope's salt) and the recovery key (32 random bytes shown to the user
// once) each seal the content key. Every box is bound to its vault and slot by its associated
// data, so a box moved into another vault or slot does not open. The functions that change an
// envelope assign its fields only once every step has succeeded: a failure leaves it as it was.
namespace VaultCrypto {

inline constexpr qint64 formatVersion = 1;
inline constexpr quint32 newRounds = 600'000;
inline constexpr quint32 leastRounds = 600'000;
inline constexpr quint32 mostRounds = 2'000'000;
inline constexpr qsizetype saltSize = 32;
inline constexpr qsizetype keyBoxSize = 60;
inline constexpr qsizetype largestFile = 8'388'608;
inline constexpr qsizetype largestPayload = 5'242'880;
inline constexpr qsizetype longestPassword = 4096;
inline constexpr qsizetype shortestPassword = 12;

// The label every box's associated data starts with, for this version of the format.
inline constexpr const char *aadLabel = "HalvenorVault-1:";

struct Created {
    VaultEnvelope envelope;
    SecretBytes key;
};

// A new vault with no notes and no recovery key, and its content key.
std::expected<Created, VaultError> create(const QString &password);

// The envelope of a vault file's bytes, whose fields keep the format's rules.
std::expected<VaultEnvelope, VaultError> decode(const QByteArray &bytes);

// The content key, from the password or (`recovery`) the recovery key text; the notes are read
// once on the way, so that damaged content is told apart from a wrong credential.
std::expected<SecretBytes, VaultError> unlock(const VaultEnvelope &envelope, const QString &credential, bool recovery);

// The notes of the content box, in their order.
std::expected<QList<VaultNote>, VaultError> notes(const VaultEnvelope &envelope, const SecretBytes &key);

// Reseals the content box with `notes`.
std::expected<void, VaultError> update(VaultEnvelope &envelope, const QList<VaultNote> &notes, const SecretBytes &key);
// Reseals the content box with notes already encoded as their JSON array, given as the pieces
// that make it one after the other (`VaultEncodedNotes::pieces`).
std::expected<void, VaultError> updateEncoded(VaultEnvelope &envelope, std::span<const QByteArrayView> payload,
                                              const SecretBytes &key);

// A new salt and password box for `password`, with the new vault's round count.
std::expected<void, VaultError> changePassword(VaultEnvelope &envelope, const SecretBytes &key, const QString &password);

// A new recovery box under new random bytes; their text, the only copy of them.
std::expected<QString, VaultError> replaceRecovery(VaultEnvelope &envelope, const SecretBytes &key);

// The password key: PBKDF2-HMAC-SHA256 of the password's UTF-8, unchanged, over `salt`.
std::expected<SecretBytes, VaultError> passwordKey(const QString &password, QByteArrayView salt, quint32 rounds);

std::expected<SecretBytes, VaultError> random(qsizetype count);

// The associated data of a box: the label, the vault id in upper case, ":" and the purpose word.
QByteArray aad(const QUuid &id, QStringView purpose);

QByteArrayView keyData(const SecretBytes &key);

// A box sealed under a fresh random nonce.
std::expected<QByteArray, VaultError> seal(const SecretBytes &key, QByteArrayView plaintext, QByteArrayView aad);
std::expected<SecretBytes, VaultError> open(const SecretBytes &key, QByteArrayView box, QByteArrayView aad);

// 32 bytes as the recovery key's text: 64 upper-case hexadecimal digits in 8 groups joined by "-".
QString recoveryText(const SecretBytes &bytes);
// The bytes of a typed recovery key: white space and "-" dropped, case ignored; none unless
// exactly 64 hexadecimal digits remain.
std::optional<SecretBytes> recoveryBytes(const QString &text);

// The number of characters a person sees in `text`.
qsizetype characterCount(const QString &text);

} // namespace VaultCrypto
