#pragma once

#include "Core/Plugins/PluginCatalogPublisher.h"
#include "Core/Plugins/PluginCatalogRelease.h"

#include <QList>
#include <QString>

#include <optional>

// One plug-in of the reviewed catalogue with its releases.
struct PluginCatalogItem {
    // The entry's own identity in the catalogue; lists are keyed by it.
    QString id;
    // The plug-in's manifest id; unique in the catalogue.
    QString identifier;
    // Lower-case letters, digits and "-"; unique; part of every download path.
    QString slug;
    QString title;
    QString shortDescription;
    PluginCatalogPublisher publisher;
    QString currentVersion;
    QList<PluginCatalogRelease> versions;

    // The first release named `currentVersion`; every entry of a decoded catalogue has one.
    const PluginCatalogRelease &currentRelease() const;
    // "Needs Halvenor <version>" (or "Needs a newer Halvenor") while the current release needs
    // a newer plug-in API than this host speaks.
    std::optional<QString> requirement() const;

    friend bool operator==(const PluginCatalogItem &, const PluginCatalogItem &) = default;
};
