#pragma once

#include <QStringList>

// What a release's manifest asks for, as the catalogue declares it for showing before an
// install. Nothing holds the package to it: once installed, the manifest alone governs.
struct PluginCatalogCapabilities {
    bool gitWrite = false;
    QStringList networkHosts;
    QStringList secretNames;
    bool terminalRun = false;
    bool commandsQuery = false;

    friend bool operator==(const PluginCatalogCapabilities &, const PluginCatalogCapabilities &) = default;
};
