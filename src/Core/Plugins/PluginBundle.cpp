/*
 * Reads a plug-in folder into a bundle, or reports the first check it fails. `read` goes from the
 * manifest's bytes to its decoded fields, its API version and the script path, and touches the
 * script only once that path has passed as text. Containment is then judged on resolved paths,
 * since a link can lead outside even under a plain name.
 */
#include "Core/Plugins/PluginBundle.h"

#include "Core/Plugins/PluginFiles.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <memory>
#include <optional>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The path with every link resolved, or nothing when a part of it is missing.
std::optional<QString> resolvedPath(const QString &path)
{
    // With a null buffer realpath allocates the result with malloc, so it must go back through
    // free, not delete.
    const std::unique_ptr<char, void (*)(void *)> resolved(::realpath(QFile::encodeName(path).constData(), nullptr), std::free);
    if (!resolved)
        return std::nullopt;
    return QFile::decodeName(resolved.get());
}

// A relative path of plain names: no leading "/", no backslash, no empty, "." or ".." piece.
bool isSafeScriptPath(const QString &main)
{
    if (main.isEmpty() || main.startsWith(QLatin1Char('/')) || main.contains(QLatin1Char('\\')))
        return false;
    // "lib/main.js" gives two plain pieces; "lib//main.js" and "lib/" each give an empty one and
    // are refused.
    const QStringList pieces = main.split(QLatin1Char('/'));
    return std::none_of(pieces.begin(), pieces.end(), [](const QString &piece) {
        return piece.isEmpty() || piece == QLatin1StringView(".") || piece == QLatin1StringView("..");
    });
}

// Whether the script at `script` lies inside `folder` once both are resolved, is a regular file
// and holds valid UTF-8, as the runtime will read it.
bool isReadableScriptInside(const QString &folder, const QString &script)
{
    const std::optional<QString> root = resolvedPath(folder);
    const std::optional<QString> resolved = resolvedPath(script);
    if (!root || !resolved)
        return false;
    // The closing slash keeps a sibling out: for the root "/p/a", "/p/ab/main.js" must not count
    // as inside. The root "/" already ends in one, and "//" would match nothing.
    const QString prefix = *root == QLatin1StringView("/") ? *root : *root + QLatin1Char('/');
    if (!resolved->startsWith(prefix))
        return false;
    struct stat status {};
    // The path is already resolved, so lstat looks at the file itself; folders and pipes are
    // refused before anything is read.
    if (::lstat(QFile::encodeName(*resolved).constData(), &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    const std::optional<QByteArray> bytes = PluginFiles::regularFileBytes(*resolved, std::numeric_limits<qint64>::max());
    return bytes && QByteArrayView(*bytes).isValidUtf8();
}

} // namespace

std::expected<PluginBundle, PluginLoadError> PluginBundle::read(const QString &folder)
{
    const std::optional<QByteArray> bytes = PluginFiles::regularFileBytes(folder + u"/manifest.json"_qs, largestManifest);
    if (!bytes)
        return std::unexpected(PluginLoadError::unreadableManifest(folder));
    std::expected<PluginManifest, QString> manifest = PluginManifest::decode(*bytes);
    if (!manifest)
        return std::unexpected(PluginLoadError::malformedManifest(folder, manifest.error()));
    // Older versions pass; a newer one is reported before the script path is looked at.
    if (manifest->apiVersion > PluginManifest::supportedAPIVersion)
        return std::unexpected(PluginLoadError::unsupportedAPIVersion(manifest->apiVersion, PluginManifest::supportedAPIVersion));
    if (!isSafeScriptPath(manifest->main))
        return std::unexpected(PluginLoadError::malformedManifest(folder, u"the main script must be a safe path inside the plugin folder"_qs));
    const QString script = folder + QLatin1Char('/') + manifest->main;
    if (!isReadableScriptInside(folder, script))
        return std::unexpected(PluginLoadError::missingScript(script));
    return PluginBundle{folder, std::move(*manifest), false};
}
