/*
 * Derives a row's icon and tooltip from its stored state, without checking the disk.
 */
#include "Views/Sidebar/BookmarkRow.h"

QString BookmarkRow::symbolName() const
{
    if (item.isFolder())
        return isOpen ? QStringLiteral("folder.fill") : QStringLiteral("folder");
    return isReachable ? QStringLiteral("doc.text") : QStringLiteral("doc.questionmark");
}

QString BookmarkRow::helpText() const
{
    if (item.isFolder())
        return item.name + QStringLiteral(" — bookmark folder");
    // A row that is not a folder must have a path here.
    return isReachable ? *item.path : *item.path + QStringLiteral(" — not there any more");
}
