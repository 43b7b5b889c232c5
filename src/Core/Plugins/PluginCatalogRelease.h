#pragma once

#include "Core/Plugins/PluginCatalogCapabilities.h"

#include <QDateTime>
#include <QString>
#include <QUrl>

#include <optional>

// One published release of a catalogue entry, pinned by its exact size and SHA-256 digest and
// downloaded only from its fixed path on the catalogue host.
struct PluginCatalogRelease {
    QString version;
    // The plug-in API it needs; above the host's, it is listed but cannot be installed.
    qint64 apiVersion = 1;
    // Shown to the user when the release cannot be installed; never compared.
    std::optional<QString> minimumAppVersion;
    qint64 sizeBytes = 0;
    // 64 lower-case hexadecimal digits.
    QString sha256;
    QDateTime publishedAt;
    QUrl downloadURL;
    // The address's scheme as the document wrote it: QUrl lower-cases it, and only "https" so
    // written passes.
    QString writtenScheme;
    PluginCatalogCapabilities capabilities;

    // A package past this is refused, listed or downloaded.
    static constexpr qint64 largestSize = 52'428'800;

    friend bool operator==(const PluginCatalogRelease &, const PluginCatalogRelease &) = default;
};
