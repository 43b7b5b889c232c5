#pragma once

#include "Core/Vault/VaultError.h"
#include "Platform/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>

#include <expected>
#include <span>

// The vault's cryptographic primitives, all of them OpenSSL's: PBKDF2-HMAC-SHA256, AES-256-GCM
// in the combined box form (12-byte nonce, ciphertext, 16-byte tag) and the system's random
// source. Stateless and thread-safe. Every buffer that held a key or a plaintext is wiped.
namespace VaultCipher {

inline constexpr qsizetype keySize = 32;
inline constexpr qsizetype nonceSize = 12;
inline constexpr qsizetype tagSize = 16;
inline constexpr qsizetype boxOverhead = nonceSize + tagSize;

// The size of the plaintext that `pieces` make one after the other.
qsizetype joinedSize(std::span<const QByteArrayView> pieces);

// `length` bytes of PBKDF2 with HMAC-SHA256 over `password` and `salt`; `invalid` when the
// library refuses or is missing.
std::expected<SecretBytes, VaultError> derive(const SecretBytes &password, QByteArrayView salt, int rounds,
                                              qsizetype length = keySize);

// `count` bytes from the system's cryptographic random source; `random` when it fails.
std::expected<SecretBytes, VaultError> random(qsizetype count);

// `plaintext` sealed under the 32-byte `key` with `nonce` and the associated data `aad`, as one
// box. The nonce must never be used twice with one key: callers other than known-answer tests
// draw it from `random`.
std::expected<QByteArray, VaultError> seal(const SecretBytes &key, QByteArrayView nonce, QByteArrayView plaintext,
                                           QByteArrayView aad);
// The same box for the plaintext that `pieces` make one after the other, sealed from where they
// lie: a large plaintext need not be joined into one more copy to be sealed, nor wiped after.
std::expected<QByteArray, VaultError> seal(const SecretBytes &key, QByteArrayView nonce,
                                           std::span<const QByteArrayView> pieces, QByteArrayView aad);

// The plaintext of `box`, only when its tag verifies under `key` and `aad`; the cipher's error
// for a box that is too short, altered, sealed under another key or with other associated data.
std::expected<SecretBytes, VaultError> open(const SecretBytes &key, QByteArrayView box, QByteArrayView aad);

} // namespace VaultCipher
