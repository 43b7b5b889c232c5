#pragma once

#include "Core/Updates/UpdateError.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <expected>
#include <optional>

// The newest release as the release site describes it in one small JSON object, decoded
// strictly and vetted: its version and build, the SHA-256 and exact size of its archive, a size
// text for people and where the archive is. It also carries the updater's version arithmetic.
struct ReleaseManifest {
    // The largest archive a manifest may describe (256 MiB).
    static constexpr qint64 largestArchive = qint64(1) << 28;

    QString version;
    QString build;
    QString sha256;
    qint64 sizeBytes = 0;
    QString size;
    QUrl url;

    bool operator==(const ReleaseManifest &) const = default;

    // The manifest in `bytes`, vetted against `downloadHost`: a decoding failure (not one JSON
    // object, a key missing or of another type, a size with a fraction or beyond 2^53) in the
    // decoder's words, else the first refusal of the checks, in their order.
    static std::expected<ReleaseManifest, UpdateError> decode(const QByteArray &bytes, const QString &downloadHost);
    // The same against the configured download host.
    static std::expected<ReleaseManifest, UpdateError> decode(const QByteArray &bytes);

    // The numbers of a version text: 1 to 4 non-negative decimal integers joined by ".".
    static std::optional<QList<qint64>> components(const QString &version);
    // Whether `candidate` is a strictly higher version than `reference` (missing places count
    // as 0); false when either is no version.
    static bool isNewer(const QString &candidate, const QString &reference);

    // The version of the running program; "0" when it has none.
    static QString runningVersion();
    // The configured download host and the manifest's address on it.
    static QString downloadHost();
    static QUrl endpoint();
};
