#include "Platform/Resources.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// Without an application object (tools, early start-up) the program's own path still tells
// where it was installed.
QString programFolder()
{
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    const QFileInfo executable(QStringLiteral("/proc/self/exe"));
    return executable.exists() ? QFileInfo(executable.symLinkTarget()).absolutePath() : QString();
}

} // namespace

namespace Resources {

QStringList searchFolders()
{
    QStringList folders;
    const QString overridden = qEnvironmentVariable("HALVENOR_RESOURCES_DIR");
    if (!overridden.isEmpty())
        folders.append(QDir::cleanPath(overridden));
#ifdef HALVENOR_SOURCE_RESOURCES
    folders.append(QStringLiteral(HALVENOR_SOURCE_RESOURCES));
#endif
    const QString program = programFolder();
    if (!program.isEmpty())
        folders.append(QDir::cleanPath(program + QStringLiteral("/../share/halvenor")));
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(QDir::cleanPath(data + QStringLiteral("/halvenor")));
    folders.removeDuplicates();
    return folders;
}

QString locate(const QString &name)
{
    if (name.isEmpty())
        return {};
    for (const QString &folder : searchFolders()) {
        const QString candidate = folder + QLatin1Char('/') + name;
        if (QFileInfo::exists(candidate))
            return candidate;
    }
    return {};
}

} // namespace Resources
