#pragma once

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Window/WindowScope.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/UserDefaults.h"

#include <QString>

#include <memory>
#include <optional>

// The store a window model keeps its folder grants in, over the standard user defaults: make it
// once the test's own defaults are in place.
inline std::unique_ptr<BookmarkStore> makeTestBookmarkStore()
{
    return std::make_unique<BookmarkStore>(UserDefaults::standard(), QStringLiteral("securityScopedBookmarks"));
}

// A window model over the standard user defaults that keeps its backups in `backupFolder`.
inline std::unique_ptr<Workspace> makeTestWorkspace(BookmarkStore &bookmarks, BookmarkLibrary &library,
                                                    const QString &backupFolder,
                                                    const WindowScope &scope = WindowScope::main())
{
    return std::make_unique<Workspace>(UserDefaults::standard(), std::nullopt,
                                       std::make_unique<SessionSnapshotStore>(backupFolder), bookmarks, library,
                                       scope);
}
