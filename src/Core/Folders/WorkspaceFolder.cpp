#include "Core/Folders/WorkspaceFolder.h"

#include <QDir>
#include <QFileInfo>

QString WorkspaceFolder::title() const
{
    if (name && !name->isEmpty())
        return *name;
    return QFileInfo(QDir::cleanPath(url.path())).fileName();
}
