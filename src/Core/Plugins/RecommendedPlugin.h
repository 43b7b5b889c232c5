#pragma once

#include "Core/Plugins/PluginCatalog.h"
#include "Core/Plugins/PluginCatalogItem.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// A plug-in the welcome screen recommends, installed from the reviewed catalogue by its
// identifier.
struct RecommendedPlugin {
    // The plug-in's manifest id, as the catalogue lists it.
    QString identifier;
    QString slug;
    QString name;
    // Why it is recommended, in one line.
    QString reason;
    // The icon's name.
    QString symbol;
    // Whether it needs the edition downloaded from the maker's site rather than a store's.
    bool needsQuenby = false;

    // The catalogue's entry with this identifier, or none.
    std::optional<PluginCatalogItem> item(const PluginCatalog &catalog) const
    {
        for (const PluginCatalogItem &entry : catalog.plugins)
            if (entry.identifier == identifier)
                return entry;
        return std::nullopt;
    }

    // The welcome screen's list: Build and Run, Launcher, Compare Files.
    static const QList<RecommendedPlugin> &builtIn();
    // Those of `list` whose identifier is not in `installedIDs`, in list order.
    static QList<RecommendedPlugin> outstanding(const QSet<QString> &installedIDs, const QList<RecommendedPlugin> &list);

    friend bool operator==(const RecommendedPlugin &, const RecommendedPlugin &) = default;
};
