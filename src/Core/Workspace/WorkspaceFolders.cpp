#include "Core/Workspace/Workspace.h"

// --- Changes on disk ---------------------------------------------------------------------------

// What exists changed: the tree lists again, which also shows new contents. Otherwise only the
// contents changed.
void Workspace::applyFolderChange(FolderChange change)
{
    if (change.contains(FolderChange::structure())) {
        folderRefreshToken = QUuid::createUuid();
        emit folderRefreshTokenChanged();
    } else if (change.contains(FolderChange::contents())) {
        folderContentToken = QUuid::createUuid();
        emit folderContentTokenChanged();
    } else {
        return;
    }
    emit changed();
}
