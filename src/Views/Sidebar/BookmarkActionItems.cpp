/*
 * Fills a menu with commands for one bookmark or folder, choosing them by whether the item has a
 * path. Whether an entry is enabled is decided while the menu is built, but its action runs later,
 * so the actions capture copies of ids, paths or items and receive the workspace as an argument.
 */
#include "Views/Sidebar/BookmarkActionItems.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/FileManager.h"
#include "Views/GuardedMenuItem.h"

#include <QMenu>

namespace BookmarkActionItems {

namespace {

template <typename Action>
QAction *add(QMenu &menu, const QString &title, bool enabled, Workspace &workspace, Action action)
{
    return addGuardedMenuItem(&menu, title, enabled, workspace, action);
}

// Requires an item with a path, which addTo() checks before calling.
void addFileItems(QMenu &menu, Workspace &workspace, const BookmarkItem &item)
{
    const QString path = *item.path;
    const QUrl url = QUrl::fromLocalFile(path);
    const bool reachable = workspace.bookmarkLibrary().isReachable(path);
    add(menu, QObject::tr("Copy Full Path"), true, workspace, [path](Workspace &w) { w.copyPathToClipboard(path); });
    add(menu, QObject::tr("Copy Relative Path"), workspace.folders().relativePath(url).has_value(), workspace, [url](Workspace &w) {
        // Looked up again when triggered, because the open folders may have changed since the menu
        // was built; without a relative path nothing is copied.
        if (const std::optional<QString> relative = w.folders().relativePath(url))
            w.copyPathToClipboard(*relative);
    });
    add(menu, QObject::tr("Reveal in Folder Tree"), workspace.folders().canReveal(url), workspace,
        [url](Workspace &w) { w.folders().reveal(url); });
    add(menu, QObject::tr("Show in File Manager"), reachable, workspace, [url](Workspace &) { FileManager::showItem(url); });
}

} // namespace

void addMoveMenu(QMenu &menu, Workspace &workspace, const BookmarkItem &item)
{
    QMenu *move = menu.addMenu(QObject::tr("Move to"));
    const QUuid id = item.id;
    // The first empty value stands for the top level, the second for the end of the list.
    add(*move, QObject::tr("Bookmarks Root"), true, workspace,
        [id](Workspace &w) { w.bookmarkLibrary().move(id, std::nullopt, std::nullopt); });
    const QList<BookmarkLibrary::FolderEntry> folders = workspace.bookmarkLibrary().folderList();
    if (!folders.isEmpty())
        move->addSeparator();
    for (const BookmarkLibrary::FolderEntry &entry : folders) {
        const QUuid folder = entry.folder.id;
        // Searching the item's own subtree finds folders nested at any depth. Moving a folder into
        // itself or a descendant would cut it off from the tree, so those targets are disabled.
        const bool inside = folder == id || BookmarkLibrary::find(folder, {item}).has_value();
        // Two spaces per level: a folder at depth 2 is indented by four.
        add(*move, QString(entry.depth * 2, QLatin1Char(' ')) + entry.folder.name, !inside, workspace,
            [id, folder](Workspace &w) { w.bookmarkLibrary().move(id, folder, std::nullopt); });
    }
}

void addTo(QMenu &menu, Workspace &workspace, const BookmarkItem &item)
{
    if (item.path) {
        add(menu, QObject::tr("Open"), workspace.bookmarkLibrary().isReachable(*item.path), workspace,
            [item](Workspace &w) { w.openBookmark(item); });
        menu.addSeparator();
    }
    add(menu, QObject::tr("Rename…"), true, workspace, [item](Workspace &w) { w.promptToRenameBookmark(item); });
    addMoveMenu(menu, workspace, item);
    // The new folder goes inside this one, so its id is passed as the parent.
    if (item.isFolder())
        add(menu, QObject::tr("New Folder Here…"), true, workspace,
            [id = item.id](Workspace &w) { w.promptToAddBookmarkFolder(id); });
    menu.addSeparator();
    if (item.path) {
        addFileItems(menu, workspace, item);
        menu.addSeparator();
    }
    add(menu, item.path ? QObject::tr("Remove Bookmark") : QObject::tr("Remove Folder…"), true, workspace,
        [item](Workspace &w) { w.removeBookmark(item); });
}

} // namespace BookmarkActionItems
