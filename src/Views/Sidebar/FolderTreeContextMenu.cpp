/*
 * Builds a new menu for one row, with plugin items first, then creation, shared, folder and root
 * items as the row calls for them. The row's entry and whether its folder can be written to are
 * read once while building, but the actions run later, when the tree may have changed. They all go
 * through addItem(), which looks up the view and the row again before acting. The menu belongs to
 * `parent`; nothing here shows or deletes it.
 */
#include "Views/Sidebar/FolderTreeContextMenu.h"

#include "Core/Find/FindInFilesModel.h"
#include "Core/Find/FindState.h"
#include "Core/Find/PathKey.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Plugins/PluginContextMenuItems.h"
#include "Views/Sidebar/FolderTreeModel.h"
#include "Views/Sidebar/FolderTreeView.h"
#include "Views/Sidebar/SidebarItemContextMenu.h"

#include <QMenu>
#include <QPersistentModelIndex>
#include <QPointer>

namespace FolderTreeContextMenu {

namespace {

// Runs `action` after the menu closed, when the tree and the row are still there.
template <typename Action>
void addItem(QMenu *menu, const QString &title, bool enabled, FolderTreeView &tree, const QModelIndex &row, Action action)
{
    QAction *item = menu->addAction(title);
    item->setEnabled(enabled);
    // The persistent index follows its row: if two rows are inserted above row 3, the action gets
    // row 5. If the row is removed or the model reset, the index turns invalid and nothing runs.
    QObject::connect(item, &QAction::triggered, menu,
                     [view = QPointer<FolderTreeView>(&tree), kept = QPersistentModelIndex(row), action] {
                         if (view && kept.isValid())
                             action(*view, QModelIndex(kept));
                     });
}

// A created item shows at once: its folder opens and is listed again.
void showCreated(FolderTreeView &tree, const QModelIndex &folder, const std::optional<QUrl> &created)
{
    // No URL means nothing was created, so the tree stays as it is.
    if (!created)
        return;
    tree.workspace().folders().setFolderExpanded(tree.folderModel().entry(folder).url.path(), true);
    // Expanding alone would not list again a folder that is already open, so the new item needs
    // this reload to appear.
    tree.reload(folder);
}

void addCreationItems(QMenu *menu, FolderTreeView &tree, const QModelIndex &row, const QUrl &folder)
{
    const bool writable = Workspace::canCreateSidebarItem(folder);
    // `folder` refers to the entry local to build(), which is gone when the item is triggered, so
    // the action keeps a copy.
    addItem(menu, QObject::tr("New File…"), writable, tree, row, [folder](FolderTreeView &view, const QModelIndex &index) {
        showCreated(view, index, view.workspace().promptToCreateFile(folder));
    });
    addItem(menu, QObject::tr("New Folder…"), writable, tree, row, [folder](FolderTreeView &view, const QModelIndex &index) {
        showCreated(view, index, view.workspace().promptToCreateFolder(folder));
    });
    menu->addSeparator();
}

// Both sides are compared as canonical paths, so a root can match although its URL is spelled
// differently. The first match is returned as a copy.
std::optional<WorkspaceFolder> rootFolder(const Workspace &workspace, const QUrl &url)
{
    const QString path = PathKey::canonicalPath(url);
    for (const WorkspaceFolder &folder : workspace.folders().workspaceFolders())
        if (PathKey::canonicalPath(folder.url) == path)
            return folder;
    return std::nullopt;
}

} // namespace

QMenu *build(FolderTreeView &tree, const QModelIndex &row, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("folderTreeMenu"));
    const FileTreeEntry entry = tree.folderModel().entry(row);
    Workspace &workspace = tree.workspace();
    PluginContextMenuItems::add(*menu, workspace, PluginContextLocation::sidebar,
                                PluginContextTarget{entry.url, entry.isDirectory ? PluginContextTargetKind::folder
                                                                                 : PluginContextTargetKind::file});
    if (entry.isDirectory)
        addCreationItems(menu, tree, row, entry.url);
    SidebarItemContextMenu::addItems(menu, workspace, entry.url, entry.isDirectory);
    if (entry.isDirectory) {
        menu->addSeparator();
        addItem(menu, QObject::tr("Refresh"), true, tree, row,
                [](FolderTreeView &view, const QModelIndex &index) { view.reload(index); });
        addItem(menu, QObject::tr("Search in This Folder…"), true, tree, row, [folder = entry.url](FolderTreeView &view, const QModelIndex &) {
            Workspace &window = view.workspace();
            window.showFindInFiles(folder);
            // With a query already entered the search runs at once in the new folder; with an
            // empty one the panel just opens.
            if (!window.find().query().isEmpty())
                window.findInFiles().search();
        });
    }
    // A root that no longer matches a workspace folder gets no removal item, nor the separator
    // before it.
    if (tree.folderModel().isRoot(row))
        if (const std::optional<WorkspaceFolder> folder = rootFolder(workspace, entry.url)) {
            menu->addSeparator();
            addItem(menu, QObject::tr("Remove Folder from Workspace"), true, tree, row,
                    [kept = *folder](FolderTreeView &view, const QModelIndex &) { view.workspace().folders().removeWorkspaceFolder(kept); });
        }
    return menu;
}

} // namespace FolderTreeContextMenu
