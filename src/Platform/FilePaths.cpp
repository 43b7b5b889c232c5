#include "Platform/FilePaths.h"

#include <QFileInfo>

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
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot <= 0 ? QString() : fileName.sliced(dot + 1);
}

} // namespace FilePaths
