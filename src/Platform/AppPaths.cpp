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

// "<name>-<uid>" in the temporary folder: this user's by name only, since anyone may make it.
QString userTemporaryFolder(const QString &name)
{
    return temporaryFolder(name + QLatin1Char('-') + QString::number(::getuid()));
}

// Makes `folder` owner-only, or finds it made, and answers its permissions. Fails unless it is a
// real folder (not a link to one) that belongs to us; `use` completes "not safe for …".
std::expected<mode_t, AppPaths::Error> claimFolder(const QString &folder, const QString &use)
{
    const QByteArray encoded = QFile::encodeName(folder);
    if (::mkdir(encoded.constData(), ownerOnly) != 0 && errno != EEXIST)
        return std::unexpected(AppPaths::Error{QStringLiteral("The folder “%1” could not be created.").arg(folder)});
    struct stat status = {};
    if (::lstat(encoded.constData(), &status) != 0 || !S_ISDIR(status.st_mode) || status.st_uid != ::getuid())
        return std::unexpected(AppPaths::Error{
            QStringLiteral("The folder “%1” does not belong to you, so it is not safe for %2.").arg(folder, use)});
    return status.st_mode & 07777;
}

std::expected<QString, AppPaths::Error> privateTemporaryFolder()
{
    const QString folder = userTemporaryFolder(folderName());
    const QString use = QStringLiteral("the program’s files");
    const std::expected<mode_t, AppPaths::Error> mode = claimFolder(folder, use);
    if (!mode)
        return std::unexpected(mode.error());
    // Not closed again, as the sockets' folder is: while it was open, anyone could have left a
    // file or link in it for us to write through.
    if ((*mode & 077) != 0)
        return std::unexpected(AppPaths::Error{
            QStringLiteral("The folder “%1” is open to other users, so it is not safe for %2.").arg(folder, use)});
    return folder;
}

} // namespace

namespace AppPaths {

std::expected<QString, Error> applicationSupport()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!data.isEmpty()) {
        const QString folder = QDir::cleanPath(data + QLatin1Char('/') + folderName());
        if (ensurePrivateFolder(folder))
            return folder;
    }
    return privateTemporaryFolder();
}

std::expected<QString, Error> applicationSupport(const QString &subfolder)
{
    std::expected<QString, Error> parent = applicationSupport();
    if (!parent)
        return parent;
    QString folder = QDir::cleanPath(*parent + QLatin1Char('/') + subfolder);
    if (ensurePrivateFolder(folder))
        return folder;
    parent = privateTemporaryFolder();
    if (!parent)
        return parent;
    folder = QDir::cleanPath(*parent + QLatin1Char('/') + subfolder);
    if (ensurePrivateFolder(folder))
        return folder;
    return std::unexpected(Error{QStringLiteral("The folder “%1” could not be created.").arg(folder)});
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

    const QString fallback = userTemporaryFolder(QStringLiteral("halvenor"));
    const std::expected<mode_t, Error> mode = claimFolder(fallback, QStringLiteral("the program’s sockets"));
    if (!mode)
        return std::unexpected(mode.error());
    // Ours but opened up (by hand, or a umask at creation): close it again rather than give up.
    if ((*mode & 0777) != ownerOnly && ::chmod(QFile::encodeName(fallback).constData(), ownerOnly) != 0)
        return std::unexpected(Error{
            QStringLiteral("The folder “%1” could not be made private.").arg(fallback)});
    return fallback;
}

} // namespace AppPaths
