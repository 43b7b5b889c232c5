#include "Core/Plugins/PluginManager.h"

#include "Core/Plugins/PluginPreferences.h"
#include "Core/Plugins/PluginSecretStoring.h"
#include "Platform/FileOperations.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <sys/stat.h>

// Installing and removing user plug-ins. Every change to the user folder is one rename: the copy
// is made and read back in a staging folder beside the destination, the installed copy moves
// aside into a backup folder, and only then does the new copy move into place. Both folder names
// start with "." and lack the plug-in extension, so no listing ever takes them for plug-ins.

namespace {

QString freshFolder(const QString &directory, const QString &prefix)
{
    return directory + u'/' + prefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString nameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Anything at all, a broken link too.
bool somethingAt(const QString &path)
{
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

// `what` says what could not be done, with "%1" where the item's name goes.
PluginInstallError fileFailure(const QString &what, const QString &path, const FileOperationError &error)
{
    return PluginInstallError::saying(what.arg(nameOf(path)) + u'\n' + error.message);
}

// A staging folder is never shown to the user: a copy that does not read back is named as the
// folder it was copied from.
PluginLoadError namingSource(PluginLoadError error, const QString &staging, const QString &source)
{
    if (error.path.startsWith(staging))
        error.path = source + error.path.mid(staging.size());
    return error;
}

// Removes a folder when it goes out of scope, unless it was let go of; a failure is ignored.
class FolderCleanup {
public:
    explicit FolderCleanup(QString path) : m_path(std::move(path)) {}
    ~FolderCleanup()
    {
        if (!m_path.isEmpty() && somethingAt(m_path))
            (void)FileOperations::removeRecursively(m_path);
    }
    FolderCleanup(const FolderCleanup &) = delete;
    FolderCleanup &operator=(const FolderCleanup &) = delete;
    void keep() { m_path.clear(); }

private:
    QString m_path;
};

} // namespace

std::expected<void, FileOperationError> PluginManager::renameFolder(const QString &from, const QString &to) const
{
    return m_setup.rename ? m_setup.rename(from, to) : FileOperations::rename(from, to);
}

void PluginManager::forgetDisplaced(const QString &pluginID)
{
    if (m_preferences)
        m_preferences->forgetConsents(pluginID);
    if (m_setup.secrets)
        (void)m_setup.secrets->removeAll(pluginID);
}

std::expected<PluginBundle, PluginInstallError> PluginManager::install(const QString &from, bool replacingExisting)
{
    const QString source = QDir::cleanPath(from);
    const std::expected<PluginBundle, PluginLoadError> read = PluginBundle::read(source);
    if (!read)
        return std::unexpected(PluginInstallError::of(read.error()));
    const PluginManifest &manifest = read->manifest;
    if (m_builtInIDs.contains(manifest.id))
        return std::unexpected(PluginInstallError::of(PluginLoadError::builtIn(manifest.id)));
    createDirectoryIfNeeded();

    const QList<PluginBundle> present = installed();
    const auto existing = std::ranges::find_if(present, [&manifest](const PluginBundle &bundle) {
        return !bundle.isBuiltIn && bundle.id() == manifest.id;
    });
    // A folder without the extension would be installed and never listed.
    if (existing == present.end() && !nameOf(source).endsWith(QLatin1StringView(".halvenorplugin")))
        return std::unexpected(PluginInstallError::saying(QStringLiteral("Choose a folder whose name ends in .halvenorplugin.")));
    const QString destination = existing != present.end() ? existing->path : m_setup.directory + u'/' + nameOf(source);
    const bool occupied = somethingAt(destination);
    if ((occupied || existing != present.end()) && !replacingExisting)
        return std::unexpected(PluginInstallError::of(PluginLoadError::duplicateID(manifest.id)));

    const QString staging = freshFolder(m_setup.directory, QStringLiteral(".install-"));
    const FolderCleanup stagingCleanup(staging);
    if (const auto copied = FileOperations::copy(source, staging); !copied)
        return std::unexpected(fileFailure(QStringLiteral("Could not copy “%1”."), source, copied.error()));
    if (const auto staged = PluginBundle::read(staging); !staged)
        return std::unexpected(PluginInstallError::of(namingSource(staged.error(), staging, source)));

    std::optional<PluginBundle> displaced;
    const QString backup = freshFolder(m_setup.directory, QStringLiteral(".backup-"));
    FolderCleanup backupCleanup(backup);
    if (occupied) {
        if (std::expected<PluginBundle, PluginLoadError> previous = PluginBundle::read(destination))
            displaced = std::move(*previous);
        if (const auto movedAside = renameFolder(destination, backup); !movedAside)
            return std::unexpected(fileFailure(QStringLiteral("Could not move the installed “%1” aside."), destination, movedAside.error()));
    }
    if (const auto placed = renameFolder(staging, destination); !placed) {
        PluginInstallError failure = fileFailure(QStringLiteral("Could not put “%1” in place."), source, placed.error());
        if (occupied && !renameFolder(backup, destination)) {
            // The previous copy now lives only in the backup: it stays where the user can find it.
            backupCleanup.keep();
            failure.text += QStringLiteral("\nThe previous copy is kept at %1.").arg(backup);
        }
        return std::unexpected(failure);
    }
    if (displaced && displaced->id() != manifest.id)
        forgetDisplaced(displaced->id());
    reload();
    return PluginBundle{destination, manifest, false};
}

std::expected<void, PluginInstallError> PluginManager::uninstall(const PluginBundle &bundle)
{
    if (bundle.isBuiltIn || m_builtInIDs.contains(bundle.id()))
        return std::unexpected(PluginInstallError::of(PluginLoadError::builtIn(bundle.id())));
    if (m_setup.secrets)
        if (const auto removed = m_setup.secrets->removeAll(bundle.id()); !removed)
            return std::unexpected(PluginInstallError::saying(removed.error().description()));
    if (const auto removed = FileOperations::removeRecursively(bundle.path); !removed)
        return std::unexpected(fileFailure(QStringLiteral("Could not remove “%1”."), bundle.path, removed.error()));
    if (m_preferences) {
        QSet<QString> disabled = m_preferences->disabledIDs();
        if (disabled.remove(bundle.id()))
            m_preferences->setDisabledIDs(disabled);
        m_preferences->forgetConsents(bundle.id());
        QSet<QString> known = m_preferences->knownIDs();
        if (known.remove(bundle.id()))
            m_preferences->setKnownIDs(known);
    }
    reload();
    return {};
}
