/*
 * Works out which folders may hold the program's shipped files and finds a named one in them.
 * `searchFolders` builds its list anew on each call from the environment, the program's own folder
 * and the standard data folders. `locate` walks that list in order, so a name in an earlier folder
 * hides the same name in a later one.
 */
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
    // A link to the running binary. When its target is gone the result is empty, and
    // `searchFolders` leaves out the installed layout.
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
    const QString program = programFolder();
#if defined(HALVENOR_SOURCE_RESOURCES) && defined(HALVENOR_BUILD_TREE)
    if (runsFromBuildTree(program, QStringLiteral(HALVENOR_BUILD_TREE)))
        folders.append(QStringLiteral(HALVENOR_SOURCE_RESOURCES));
#endif
    if (!program.isEmpty())
        folders.append(QDir::cleanPath(program + QStringLiteral("/../share/halvenor")));
    for (const QString &data : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders.append(QDir::cleanPath(data + QStringLiteral("/halvenor")));
    // Keeps the first of equal entries, so the search order holds.
    folders.removeDuplicates();
    return folders;
}

bool runsFromBuildTree(const QString &programFolder, const QString &buildTree)
{
    if (programFolder.isEmpty() || buildTree.isEmpty())
        return false;
    const QString program = QFileInfo(programFolder).canonicalFilePath();
    const QString tree = QFileInfo(buildTree).canonicalFilePath();
    if (program.isEmpty() || tree.isEmpty())
        return false;
    // The closing slash keeps "/a/build2" from passing as inside "/a/build"; a tree of "/" has it
    // already.
    const QString treePrefix = tree.endsWith(QLatin1Char('/')) ? tree : tree + QLatin1Char('/');
    return program == tree || program.startsWith(treePrefix);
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
