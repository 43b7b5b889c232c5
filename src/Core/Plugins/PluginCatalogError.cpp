/*
 * Maps each kind of catalogue failure to the sentence the user reads, working `text` in where the
 * sentence has room for it. For transport and file system failures `text` is the whole sentence,
 * so such an error made without it shows as nothing.
 */
#include "Core/Plugins/PluginCatalogError.h"

QString PluginCatalogError::description() const
{
    switch (kind) {
    case Kind::unsupportedRelease:
        return text ? QStringLiteral("This plugin needs Halvenor %1 or later.").arg(*text)
                    : QStringLiteral("This plugin needs a newer version of Halvenor.");
    case Kind::notListed:
        return QStringLiteral("“%1” is not in the plugin catalog at the moment.").arg(text.value_or(QString()));
    case Kind::unsupportedSchema:
        return QStringLiteral("This plugin catalog needs a newer version of Halvenor.");
    case Kind::invalidCatalog:
        return QStringLiteral("The plugin catalog contains invalid release information.");
    case Kind::invalidResponse:
        return QStringLiteral("The plugin catalog server returned an unexpected response.");
    // The 50 is written out by hand and matches PluginCatalogRelease::largestSize, 50 × 1024 ×
    // 1024 = 52,428,800 bytes; change both together.
    case Kind::downloadTooLarge:
        return QStringLiteral("The plugin archive is larger than the 50 MB limit.");
    case Kind::checksumMismatch:
        return QStringLiteral("The downloaded plugin does not match the reviewed SHA-256 checksum.");
    case Kind::decoding:
        return QStringLiteral("The plugin catalog could not be read: %1").arg(text.value_or(QString()));
    case Kind::transport:
    case Kind::fileSystem:
        return text.value_or(QString());
    }
    return text.value_or(QString());
}
