#pragma once

#include "Core/Plugins/PluginCatalogError.h"
#include "Core/Plugins/PluginCatalogItem.h"
#include "Core/Plugins/PluginCatalogSite.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QUrl>

#include <expected>

// The maker's reviewed catalogue of plug-ins, as one validated document. It comes into being
// only through `decode`, which refuses a document whole at the first thing wrong with it, and
// is never stored: every user fetches it afresh.
struct PluginCatalog {
    qint64 schemaVersion = 1;
    QDateTime generatedAt;
    QList<PluginCatalogItem> plugins;

    // A document past this is no catalogue.
    static constexpr qint64 largestDocument = 8 * 1024 * 1024;

    // Strict JSON with every key's type checked (whole numbers where integers belong, dates in
    // the internet form with a zone and without fractions), schema version 1, then every entry
    // and release checked in document order; download addresses must name `catalogHost`.
    static std::expected<PluginCatalog, PluginCatalogError> decode(const QByteArray &document, const QString &catalogHost);

    // "https://<catalogue host>/plugins/catalog.json".
    static QUrl url(const PluginCatalogSite &site);

    friend bool operator==(const PluginCatalog &, const PluginCatalog &) = default;
};
