#include "Platform/UserDefaultsFile.h"

#include "Platform/AtomicFile.h"
#include "Platform/LogCategories.h"
#include "Platform/UserDefaultsJson.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far beyond any real settings file; a larger one is not read into memory.
constexpr qint64 maximumFileSize = 64 * 1024 * 1024;

UserDefaultsError readFailure(const QString &path, const QString &reason)
{
    return {QStringLiteral("The settings file “%1” could not be read: %2.").arg(path, reason)};
}

std::expected<void, UserDefaultsError> removeFile(const QString &path)
{
    QFile file(path);
    if (!file.exists() || file.remove())
        return {};
    return std::unexpected(UserDefaultsFile::writeFailure(path, file.errorString()));
}

std::expected<QByteArray, UserDefaultsError> readText(const QString &path)
{
    // Only a regular file: a FIFO or a device in its place must not hang the start.
    if (!QFileInfo(path).isFile())
        return std::unexpected(readFailure(path, QStringLiteral("it is not a regular file")));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::unexpected(readFailure(path, file.errorString()));
    // No more than the file holds: asking for the most allowed would reserve that much each time.
    QByteArray text = file.read(std::min<qint64>(file.size(), maximumFileSize) + 1);
    if (text.size() > maximumFileSize)
        return std::unexpected(readFailure(path, QStringLiteral("it is too large")));
    return text;
}

// Never over an earlier copy, which may be the only one of some settings. Plain system calls: Qt
// would first look the name up, and complain on standard error when it is too long. 0, or errno.
int renameWithoutReplacing(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE)
        == 0)
        return 0;
    if (errno != EINVAL)
        return errno;
    // A file system that cannot refuse to replace (NFS): look first.
    if (::access(target.constData(), F_OK) == 0)
        return EEXIST;
    return ::rename(source.constData(), target.constData()) == 0 ? 0 : errno;
}

std::expected<QString, UserDefaultsError> moveAside(const QString &path)
{
    const QString stamp =
        QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
    const QString base = path + QStringLiteral(".corrupt-") + stamp;
    QString target = base;
    for (int attempt = 2;; ++attempt) {
        const int error = renameWithoutReplacing(path, target);
        if (error == 0)
            return target;
        if (error != EEXIST || attempt >= 100)
            return std::unexpected(UserDefaultsError{qt_error_string(error)});
        target = base + QLatin1Char('-') + QString::number(attempt);
    }
}

} // namespace

namespace UserDefaultsFile {

QString folder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
           + QStringLiteral("/halvenor");
}

bool isValidDomainName(const QString &domainName)
{
    return !domainName.isEmpty() && !domainName.startsWith(QLatin1Char('.'))
           && !domainName.contains(QLatin1Char('/')) && !domainName.contains(QChar(0));
}

QString path(const QString &folder, const QString &domainName)
{
    return folder + QLatin1Char('/') + domainName + QStringLiteral(".json");
}

UserDefaultsError writeFailure(const QString &path, const QString &reason)
{
    return {QStringLiteral("The settings file “%1” could not be saved: %2.").arg(path, reason)};
}

std::expected<void, UserDefaultsError> ensureFolder(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (QFileInfo(folder).isDir())
        return {};
    if (!QDir().mkpath(folder))
        return std::unexpected(writeFailure(path, QStringLiteral("its folder could not be made")));
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return {};
}

std::expected<std::optional<QVariantMap>, UserDefaultsError> read(const QString &path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    const auto text = readText(path);
    if (!text)
        return std::unexpected(text.error());
    auto values = UserDefaultsJson::parse(*text);
    if (!values)
        return std::unexpected(readFailure(path, values.error().message));
    return std::optional(*values);
}

std::expected<void, UserDefaultsError> write(const QString &path, const QVariantMap &values)
{
    if (values.isEmpty())
        return removeFile(path);
    if (auto folderReady = ensureFolder(path); !folderReady)
        return folderReady;
    // Owner-only from the moment the temporary file exists: the settings are never readable by
    // others, not even briefly.
    const auto written =
        AtomicFile::write(path, UserDefaultsJson::serialize(values), {.mode = S_IRUSR | S_IWUSR, .io = {}});
    if (!written)
        return std::unexpected(UserDefaultsError{
            QStringLiteral("The settings file “%1” could not be saved: %2").arg(path, written.error().message)});
    return {};
}

std::expected<void, UserDefaultsError> setAside(const QString &path,
                                                const UserDefaultsError &failure)
{
    const auto aside = moveAside(path);
    if (!aside)
        return std::unexpected(UserDefaultsError{
            failure.message
            + QStringLiteral(" It could not be moved aside: %1.").arg(aside.error().message)});
    qCWarning(lcSettings).noquote() << failure.message
                         << QStringLiteral("It was kept as “%1”.").arg(*aside);
    return {};
}

std::expected<QVariantMap, UserDefaultsError> load(const QString &path)
{
    const auto values = read(path);
    if (values)
        return values->value_or(QVariantMap());
    if (auto aside = setAside(path, values.error()); !aside)
        return std::unexpected(aside.error());
    return QVariantMap();
}

} // namespace UserDefaultsFile
