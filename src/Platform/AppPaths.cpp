#include "Platform/AppPaths.h"

#include "Platform/AppIdentity.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t ownerOnly = S_IRWXU;

QString folderName()
{
    return QString::fromLatin1(AppIdentity::displayName);
}

// Makes `path` (and missing parents) a folder; the last component is made owner-only, since
// what we keep there (unsaved text, transcripts, keys) is nobody else's business. An existing
// folder is taken as it is.
bool ensurePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists() || info.isSymLink())
        return false;
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    const QByteArray encoded = QFile::encodeName(path);
    return ::mkdir(encoded.constData(), ownerOnly) == 0 || (errno == EEXIST && QFileInfo(path).isDir());
}

QString temporaryFolder(const QString &relative)
{
    return QDir::cleanPath(AppPaths::temporary() + QLatin1Char('/') + relative);
}

// A folder we may put sockets in: a real folder (not a link to one), owned by us, closed to
// everyone else.
bool isPrivateFolder(const QByteArray &path)
{
    struct stat status = {};
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode)
        && status.st_uid == ::getuid() && (status.st_mode & 0777) == ownerOnly;
}

} // namespace

namespace AppPaths {

QString applicationSupport()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) {
        const QString folder = QDir::cleanPath(data + QLatin1Char('/') + folderName());
        if (ensurePrivateFolder(folder))
            return folder;
    }
    const QString fallback = temporaryFolder(folderName());
    ensurePrivateFolder(fallback);
    return fallback;
}

QString applicationSupport(const QString &subfolder)
{
    const QString folder = QDir::cleanPath(applicationSupport() + QLatin1Char('/') + subfolder);
    if (ensurePrivateFolder(folder))
        return folder;
    const QString fallback = temporaryFolder(folderName() + QLatin1Char('/') + subfolder);
    ensurePrivateFolder(fallback);
    return fallback;
}

QString temporary()
{
    return QDir::tempPath();
}

std::expected<QString, Error> runtime()
{
    const QByteArray session = qgetenv("XDG_RUNTIME_DIR");
    if (!session.isEmpty() && session.startsWith('/') && isPrivateFolder(session))
        return QDir::cleanPath(QFile::decodeName(session));

    const QString fallback =
        temporaryFolder(QStringLiteral("halvenor-") + QString::number(::getuid()));
    const QByteArray encoded = QFile::encodeName(fallback);
    if (::mkdir(encoded.constData(), ownerOnly) != 0 && errno != EEXIST)
        return std::unexpected(Error{QStringLiteral("The folder “%1” could not be created.").arg(fallback)});

    struct stat status = {};
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode)
        || status.st_uid != ::getuid())
        return std::unexpected(Error{
            QStringLiteral("The folder “%1” does not belong to you, so it is not safe for the "
                           "program’s sockets.")
                .arg(fallback)});
    // Ours but opened up (by hand, or a umask at creation): close it again rather than give up.
    if ((status.st_mode & 0777) != ownerOnly && ::chmod(encoded.constData(), ownerOnly) != 0)
        return std::unexpected(Error{
            QStringLiteral("The folder “%1” could not be made private.").arg(fallback)});
    return fallback;
}

} // namespace AppPaths
