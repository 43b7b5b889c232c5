/*
 * Fills the menu of one sidebar row, choosing items by whether the row has a URL, is a directory,
 * exists on disk and is a workspace root. Titles and enabled states are settled while the menu is
 * built; the work sits in lambdas that are given the window when they run. The disk and the
 * folders may change in between, so cut, copy and the relative path are checked again at that
 * point.
 */
#include "Views/Sidebar/SidebarItemContextMenu.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/FileManager.h"
#include "Views/GuardedMenuItem.h"
#include "Views/Plugins/PluginContextMenuItems.h"

#include <QFileInfo>
#include <QMenu>
#include <QPointer>

#include <sys/stat.h>

namespace SidebarItemContextMenu {

namespace {

// Actions run after the menu has closed; a window that went meanwhile runs nothing.
template <typename Action>
void addItem(QMenu *menu, const QString &title, bool enabled, Workspace &workspace, Action action)
{
    addGuardedMenuItem(menu, title, enabled, workspace, action);
}

bool existsAt(const QUrl &url)
{
    // lstat looks at the link itself, so a symbolic link whose target is gone still counts as
    // existing and can be cut, renamed or deleted.
    struct stat status {};
    return ::lstat(QFile::encodeName(url.toLocalFile()).constData(), &status) == 0;
}

} // namespace

void addItems(QMenu *menu, Workspace &workspace, const std::optional<QUrl> &url, bool isDirectory,
              EditorDocument *untitledDocument)
{
    // Without a URL there is no path to copy, move or bookmark; with no document either, the menu
    // gets no item at all.
    if (!url) {
        if (untitledDocument)
            addItem(menu, QObject::tr("Rename…"), true, workspace,
                    [document = QPointer<EditorDocument>(untitledDocument)](Workspace &window) {
                        if (document)
                            window.promptToRename(document);
                    });
        return;
    }
    // A copy for the lambdas to capture by value, since `url` is a reference that may be gone by
    // the time an item is chosen.
    const QUrl item = *url;
    const bool existing = existsAt(item);
    const bool root = workspace.folders().isWorkspaceRoot(item);
    if (!isDirectory) {
        addItem(menu, workspace.bookmarkLibrary().contains(item) ? QObject::tr("Remove Bookmark") : QObject::tr("Bookmark This File"),
                true, workspace, [item](Workspace &window) { window.bookmarkLibrary().toggle(item); });
        menu->addSeparator();
    }
    addItem(menu, QObject::tr("Copy Absolute Path"), true, workspace,
            [item](Workspace &window) { window.copyPathToClipboard(item.toLocalFile()); });
    addItem(menu, QObject::tr("Copy Relative Path"), workspace.folders().relativePath(item).has_value(), workspace,
            [item](Workspace &window) {
                if (const std::optional<QString> relative = window.folders().relativePath(item))
                    window.copyPathToClipboard(*relative);
            });
    menu->addSeparator();
    // A workspace root is kept from being cut, and likewise from being renamed or deleted below.
    addItem(menu, QObject::tr("Cut"), existing && !root, workspace, [item](Workspace &window) {
        if (existsAt(item) && !window.folders().isWorkspaceRoot(item))
            window.putSidebarItemOnClipboard(item, WindowFolders::SidebarClipboardItem::Operation::cut);
    });
    // Enabled even for a missing file, where choosing it does nothing. A root may be copied, as
    // that leaves the original in place.
    addItem(menu, QObject::tr("Copy"), true, workspace, [item](Workspace &window) {
        if (existsAt(item))
            window.putSidebarItemOnClipboard(item, WindowFolders::SidebarClipboardItem::Operation::copy);
    });
    if (isDirectory)
        addItem(menu, QObject::tr("Paste"), workspace.canPasteSidebarItem(item), workspace,
                [item](Workspace &window) { window.pasteSidebarItem(item); });
    menu->addSeparator();
    addItem(menu, QObject::tr("Rename…"), existing && !root, workspace,
            [item](Workspace &window) { window.promptToRenameSidebarItem(item); });
    addItem(menu, QObject::tr("Delete…"), existing && !root, workspace,
            [item](Workspace &window) { window.promptToDeleteSidebarItem(item); });
    menu->addSeparator();
    addItem(menu, QObject::tr("Show in File Manager"), true, workspace, [item](Workspace &) { FileManager::showItem(item); });
}

void addDocumentItems(QMenu *menu, Workspace &workspace, EditorDocument &document)
{
    PluginContextMenuItems::add(*menu, workspace, PluginContextLocation::sidebar, Workspace::pluginContextTarget(document));
    // The document is passed in each case, but addItems looks at it only when url() is empty.
    addItems(menu, workspace, document.url(), false, &document);
}

} // namespace SidebarItemContextMenu
