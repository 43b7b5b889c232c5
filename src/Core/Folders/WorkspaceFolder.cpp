#include "Core/Folders/WorkspaceFolder.h"

QString WorkspaceFolder::title() const
{
    if (name && !name->isEmpty())
        return *name;
    QString path = url.path(QUrl::FullyDecoded);
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    // The root has no last component of its own.
    const QString last = path.section(QLatin1Char('/'), -1);
    return last.isEmpty() ? path : last;
}
