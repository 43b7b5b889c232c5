/*
 * Reads paths out of URLs and takes path strings apart; only isExistingFolder consults the disk.
 */
#include "Platform/FilePaths.h"

#include <QFileInfo>
#include <QStringList>

namespace FilePaths {

QString localPath(const QUrl &url)
{
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

bool isExistingFolder(const QUrl &url)
{
    return QFileInfo(localPath(url)).isDir();
}

QString extension(const QString &fileName)
{
    // "a.tar.gz" gives "gz"; a dot at index 0 or none (-1) gives nothing.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot <= 0 ? QString() : fileName.sliced(dot + 1);
}

QString withoutRedundantParts(const QString &absolutePath)
{
    QStringList kept;
    for (const QString &part : absolutePath.split(u'/', Qt::SkipEmptyParts))
        if (part != QLatin1String("."))
            kept << part;
    // "/proj//./src/" becomes "/proj/src", and "/" stays "/".
    return QLatin1Char('/') + kept.join(u'/');
}

} // namespace FilePaths
