#pragma once

#include <QUrl>

#include <optional>

class EditorDocument;
class QMenu;
class Workspace;

// The items every sidebar row of a file or folder offers: its paths, the tree's clipboard,
// renaming, the Trash and the file manager. A tab without a file offers renaming only.
namespace SidebarItemContextMenu {

void addItems(QMenu *menu, Workspace &workspace, const std::optional<QUrl> &url, bool isDirectory,
              EditorDocument *untitledDocument = nullptr);
// The menu of a row of the open documents: the plug-ins' items for its file first, then the
// items above.
void addDocumentItems(QMenu *menu, Workspace &workspace, EditorDocument &document);

} // namespace SidebarItemContextMenu
