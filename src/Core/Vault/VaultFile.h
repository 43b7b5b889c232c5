#pragma once

#include "Core/Vault/VaultEnvelope.h"
#include "Core/Vault/VaultError.h"

#include <QByteArray>
#include <QString>

#include <expected>
#include <future>
#include <optional>

// Writes a vault's envelope to its file, and refuses to overwrite a file that changed since this
// object last read or wrote it (a sync agent, another copy of the program, any other writer): it
// remembers the SHA-256 of the exact bytes it last saw and compares the file against it before
// every write. Modification dates play no part; a file rewritten with the same bytes passes. Used
// from one thread at a time.
class VaultFile {
public:
    // `existing`: the bytes just read from `path` (and decoded); none for a vault being created,
    // whose first save only ever makes a new file.
    explicit VaultFile(QString path, const std::optional<QByteArray> &existing = std::nullopt);

    const QString &path() const { return m_path; }
    const std::optional<QByteArray> &fingerprint() const { return m_fingerprint; }

    // Writes the envelope's JSON in place of the file, atomically; `conflict` when the file on
    // disk is not the one last seen (changed, gone, grown past 8 MiB, unreadable) or, for a new
    // vault, when anything is at the path. Nothing is written and the fingerprint stays on any
    // failure. New files are readable by their owner alone.
    std::expected<void, VaultError> save(const VaultEnvelope &envelope);

    // The SHA-256 of `bytes`; none when OpenSSL cannot be loaded.
    static std::optional<QByteArray> digest(QByteArrayView bytes);

private:
    std::expected<void, VaultError> create(const QByteArray &json);
    std::expected<void, VaultError> replace(std::future<QByteArray> &json);

    QString m_path;
    std::optional<QByteArray> m_fingerprint;
};
