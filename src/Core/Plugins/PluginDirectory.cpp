/*
 * Finds the folders that plug-ins are listed from and reads the bundles in one of them. `bundles`
 * collects the visible names, keeps those with the plug-in extension, sorts them and reads them
 * one by one, so a broken bundle becomes an entry in `failures` and does not stop the rest.
 */
#include "Core/Plugins/PluginDirectory.h"

#include "Core/Plugins/CodePointOrder.h"
#include "Platform/AppPaths.h"
#include "Platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>

#include <dirent.h>

namespace {

constexpr QLatin1StringView pluginExtension(".halvenorplugin");

// The names in `directory` but the hidden ones, unsorted; none when it cannot be listed.
QStringList visibleNamesIn(const QString &directory)
{
    QStringList names;
    DIR *listing = ::opendir(QFile::encodeName(directory).constData());
    if (!listing)
        return names;
    while (const dirent *entry = ::readdir(listing)) {
        // A leading dot also covers "." and "..". The name is copied out at once, because the next
        // `readdir` may overwrite the entry.
        if (entry->d_name[0] != '.')
            names << QFile::decodeName(entry->d_name);
    }
    ::closedir(listing);
    return names;
}

QString programFolderForPlugins()
{
    // Qt knows the program's folder only once an application object exists. Before that, the link
    // to the running executable gives it.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath();
}

} // namespace

namespace PluginDirectory {

QString defaultDirectory()
{
    const std::expected<QString, AppPaths::Error> support = AppPaths::applicationSupport();
    const QString parent = support ? *support : AppPaths::temporary() + u"/Halvenor"_qs;
    return parent + u"/Plugins"_qs;
}

std::optional<QString> builtIn()
{
    const QString program = programFolderForPlugins();
    if (program.isEmpty())
        return std::nullopt;
    // `cleanPath` resolves ".." in the text alone: a program in "/usr/bin" gets a folder under
    // "/usr/share".
    QString folder = QDir::cleanPath(program + u"/../share/halvenor/BuiltInPlugins"_qs);
#ifdef HALVENOR_BUILD_TREE
    if (Resources::runsFromBuildTree(program, QStringLiteral(HALVENOR_BUILD_TREE)))
        folder = program + u"/BuiltInPlugins"_qs;
#endif
    if (!QFileInfo(folder).isDir())
        return std::nullopt;
    return folder;
}

Listing bundles(const QString &directory)
{
    QStringList names = visibleNamesIn(directory);
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const QString &name) { return !name.endsWith(pluginExtension) || name.size() == pluginExtension.size(); }),
                names.end());
    // `readdir` promises no order, and the order decides which of two bundles with the same id is
    // loaded: the first by name wins and the later one goes to `failures`.
    std::stable_sort(names.begin(), names.end(), CodePointOrder::less);
    Listing listing;
    QSet<QString> ids;
    for (const QString &name : std::as_const(names)) {
        const QString folder = directory + QLatin1Char('/') + name;
        std::expected<PluginBundle, PluginLoadError> bundle = PluginBundle::read(folder);
        if (!bundle)
            listing.failures.append({folder, bundle.error()});
        else if (ids.contains(bundle->id()))
            listing.failures.append({folder, PluginLoadError::duplicateID(bundle->id())});
        else {
            // The id is taken before the bundle is moved away. A bundle that failed to read claims
            // no id, so a later one may still use it.
            ids.insert(bundle->id());
            listing.loaded.append(std::move(*bundle));
        }
    }
    return listing;
}

} // namespace PluginDirectory
