/*
 * Builds the trash record; slashes stay unescaped, so "/a b" becomes "/a%20b".
 */
#include "Platform/TrashInfo.h"

QByteArray TrashInfo::text() const
{
    return "[Trash Info]\nPath=" + path.toPercentEncoding("/") + "\nDeletionDate="
        + deletedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
}
