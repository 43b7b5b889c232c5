#pragma once

#include <QModelIndex>

class FolderTreeView;
class QMenu;
class QWidget;

// The context menu of a folder-tree row: creating inside a folder, the shared file and folder
// items, refreshing, and for a root row removing it from the workspace.
namespace FolderTreeContextMenu {

QMenu *build(FolderTreeView &tree, const QModelIndex &row, QWidget *parent);

} // namespace FolderTreeContextMenu
