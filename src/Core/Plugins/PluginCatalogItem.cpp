#include "Core/Plugins/PluginCatalogItem.h"

#include "Core/Plugins/PluginManifest.h"

#include <algorithm>

const PluginCatalogRelease &PluginCatalogItem::currentRelease() const
{
    const auto found = std::ranges::find_if(versions, [this](const PluginCatalogRelease &release) {
        return release.version == currentVersion;
    });
    // Decoding refuses an entry without one; an entry made by hand falls back on its first.
    return found != versions.end() ? *found : versions.first();
}

std::optional<QString> PluginCatalogItem::requirement() const
{
    const PluginCatalogRelease &release = currentRelease();
    if (release.apiVersion <= PluginManifest::supportedAPIVersion)
        return std::nullopt;
    return release.minimumAppVersion ? QStringLiteral("Needs Halvenor ") + *release.minimumAppVersion
                                     : QStringLiteral("Needs a newer Halvenor");
}
