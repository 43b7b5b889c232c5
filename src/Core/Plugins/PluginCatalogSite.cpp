/*
 * Decides where the catalogue is read from: the hosts compiled into the program or, when the
 * catalogue host is empty, a folder shipped with it. That folder may be absent, and `localFolder`
 * then stays empty although both hosts are already `localHost`.
 */
#include "Core/Plugins/PluginCatalogSite.h"

#include "Platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

PluginCatalogSite PluginCatalogSite::program()
{
    PluginCatalogSite site;
#if defined(HALVENOR_CATALOG_HOST) && defined(HALVENOR_DOWNLOAD_HOST)
    site.catalogHost = QStringLiteral(HALVENOR_CATALOG_HOST);
    site.downloadHost = QStringLiteral(HALVENOR_DOWNLOAD_HOST);
#endif
    // Covers a build without the two macros as well as one whose catalogue host is an empty
    // string; a download host compiled in is then replaced too.
    if (site.catalogHost.isEmpty()) {
        site.catalogHost = localHost;
        site.downloadHost = localHost;
        site.localFolder = shippedFolder();
    }
    return site;
}

std::optional<QString> PluginCatalogSite::shippedFolder()
{
    // applicationDirPath() needs the application object, so no folder is found before it exists.
    if (!QCoreApplication::instance())
        return std::nullopt;
    // Where the built-in plug-ins are looked for, with "Catalog" in their place.
    const QString program = QCoreApplication::applicationDirPath();
    QString folder = QDir::cleanPath(program + u"/../share/halvenor/Catalog"_qs);
#ifdef HALVENOR_BUILD_TREE
    if (Resources::runsFromBuildTree(program, QStringLiteral(HALVENOR_BUILD_TREE)))
        folder = program + u"/Catalog"_qs;
#endif
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}
