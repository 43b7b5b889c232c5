/*
 * Turns the bytes of a catalogue into a validated value and builds the address it is fetched from.
 * `decode` goes from size to JSON, schema version and content, and a failure at one step keeps the
 * later ones from running. The content checks walk the entries in order and test a slug before the
 * releases whose download paths contain it.
 */
#include "Core/Plugins/PluginCatalog.h"

#include "Core/Plugins/PluginCatalogDecoding.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

// Validation: a document that breaks any rule is refused whole, without saying which entry or
// rule, so that no part of a bad catalogue is ever shown or used.

namespace {

bool matchesWhole(const QString &pattern, const QString &text)
{
    // Anchoring makes the pattern cover the whole text: without it "1.0/x" would pass as a version
    // because "1.0" matches.
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern)).match(text).hasMatch();
}

QString withoutOuterSlashes(QString path)
{
    while (path.startsWith(u'/'))
        path.remove(0, 1);
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// `catalogHost` must already be in lower case; `decode` sees to that.
bool isValidRelease(const PluginCatalogRelease &release, const QString &slug, const QString &catalogHost)
{
    const QUrl &url = release.downloadURL;
    // The address must spell out the same slug and version: for "git-tools" 1.2.0 its path is
    // "/download/plugins/git-tools/1.2.0", compared in encoded form with outer slashes ignored. A
    // query or fragment is refused.
    return matchesWhole(QStringLiteral("[0-9A-Za-z.+-]+"), release.version)
           && release.apiVersion >= 1
           && release.sizeBytes >= 1 && release.sizeBytes <= PluginCatalogRelease::largestSize
           && matchesWhole(QStringLiteral("[0-9a-f]{64}"), release.sha256)
           && release.writtenScheme == u"https"_qs
           && !url.host().isEmpty() && url.host().toLower() == catalogHost
           && withoutOuterSlashes(url.path(QUrl::FullyEncoded)) == u"download/plugins/"_qs + slug + u'/' + release.version
           && !url.hasQuery() && !url.hasFragment();
}

bool isValidCatalog(const PluginCatalog &catalog, const QString &catalogHost)
{
    QSet<QString> identifiers;
    QSet<QString> slugs;
    for (const PluginCatalogItem &item : catalog.plugins) {
        if (item.id.isEmpty() || item.title.isEmpty() || item.shortDescription.isEmpty())
            return false;
        // Both must be unique across the catalogue, each in its own set.
        if (identifiers.contains(item.identifier) || slugs.contains(item.slug))
            return false;
        identifiers.insert(item.identifier);
        slugs.insert(item.slug);
        if (!matchesWhole(QStringLiteral("[a-z0-9-]+"), item.slug))
            return false;
        // An entry without releases fails here too, since any_of over an empty list is false.
        const bool hasCurrent = std::ranges::any_of(item.versions, [&item](const PluginCatalogRelease &release) {
            return release.version == item.currentVersion;
        });
        if (!hasCurrent)
            return false;
        for (const PluginCatalogRelease &release : item.versions)
            if (!isValidRelease(release, item.slug, catalogHost))
                return false;
    }
    return true;
}

} // namespace

std::expected<PluginCatalog, PluginCatalogError> PluginCatalog::decode(const QByteArray &document, const QString &catalogHost)
{
    // Measured before parsing: 8,388,608 bytes still pass, one more is refused.
    if (document.size() > largestDocument)
        return std::unexpected(PluginCatalogError::of(PluginCatalogError::Kind::invalidResponse));
    std::expected<PluginCatalog, QString> catalog = PluginCatalogDecoding::read(document);
    if (!catalog)
        return std::unexpected(PluginCatalogError::of(PluginCatalogError::Kind::decoding, catalog.error()));
    if (catalog->schemaVersion != 1)
        return std::unexpected(PluginCatalogError::of(PluginCatalogError::Kind::unsupportedSchema));
    if (!isValidCatalog(*catalog, catalogHost.toLower()))
        return std::unexpected(PluginCatalogError::of(PluginCatalogError::Kind::invalidCatalog));
    return std::move(*catalog);
}

QUrl PluginCatalog::url(const PluginCatalogSite &site)
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(site.catalogHost);
    url.setPort(site.port);
    url.setPath(QStringLiteral("/plugins/catalog.json"));
    return url;
}
