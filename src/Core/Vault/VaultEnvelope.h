#pragma once

#include "Core/Vault/VaultError.h"

#include <QByteArray>
#include <QUuid>

#include <expected>
#include <optional>

// The whole vault file: one compact JSON object whose keys are written in this order. The three
// boxes are AES-256-GCM sealed boxes (nonce, ciphertext, tag): the content key under the password
// key and, once one was made, under the recovery key; the notes under the content key.
struct VaultEnvelope {
    qint64 version = 1;
    QUuid id;
    QByteArray salt;
    quint32 rounds = 0;
    QByteArray passwordKey;
    std::optional<QByteArray> recoveryKey;
    QByteArray content;

    QByteArray toJson() const;
    // The fields as they are written, of the right kinds; the format's rules on their values are
    // `VaultCrypto::decode`'s.
    static std::expected<VaultEnvelope, VaultError> fromJson(const QByteArray &json);

    friend bool operator==(const VaultEnvelope &, const VaultEnvelope &) = default;
};
