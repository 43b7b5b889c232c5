#pragma once

#include "Core/Updates/ReleaseManifest.h"

#include <QString>

#include <optional>

// Where the updater stands, as the update button and the Help menu show it.
struct UpdateState {
    enum Kind {
        // Nothing to report.
        idle,
        // A newer release is known; nothing is downloaded yet.
        available,
        // `received` of the manifest's `expected` bytes have arrived.
        downloading,
        // The downloaded archive is being verified.
        checking,
        // The verified archive lies at `file`.
        ready,
        // The new program is being put in place.
        installing,
        // A failure to show, as a lower-case sentence.
        failed,
    };

    Kind kind = idle;
    // The release, in every kind but idle and failed.
    std::optional<ReleaseManifest> manifest;
    qint64 received = 0;
    qint64 expected = 0;
    QString file;
    QString message;

    static UpdateState availableState(const ReleaseManifest &manifest) { return {available, manifest, 0, 0, {}, {}}; }
    static UpdateState downloadingState(qint64 received, const ReleaseManifest &manifest)
    {
        return {downloading, manifest, received, manifest.sizeBytes, {}, {}};
    }
    static UpdateState checkingState(const ReleaseManifest &manifest) { return {checking, manifest, 0, 0, {}, {}}; }
    static UpdateState readyState(const QString &file, const ReleaseManifest &manifest)
    {
        return {ready, manifest, 0, 0, file, {}};
    }
    // The archive at `file` stays for a manual installation should this one not go ahead.
    static UpdateState installingState(const QString &file, const ReleaseManifest &manifest)
    {
        return {installing, manifest, 0, 0, file, {}};
    }
    static UpdateState failedState(const QString &message) { return {failed, std::nullopt, 0, 0, {}, message}; }

    // Whether a download, its verification or an installation is under way or done: states a
    // check leaves alone.
    bool isPastAvailable() const { return kind == downloading || kind == checking || kind == ready || kind == installing; }

    bool operator==(const UpdateState &) const = default;
};
