/*
 * Registers the two bookmark commands and builds the submenu that holds them together with the
 * bookmark tree. The toggle is added once and stays; the tree and the pane item come from the
 * callback given to `addRebuiltMenu`, so a change in the library shows the next time the submenu
 * opens. Registration has to come before building, since `addCommand` adds nothing for an id the
 * registry does not hold.
 */
#include "App/Menus/BookmarkMenu.h"

#include "App/MainCommands.h"
#include "App/Menus/WindowCommands.h"
#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/CommandRegistry.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace {

// The texts of this menu, translated in a context of their own.
struct BookmarkMenuText {
    Q_DECLARE_TR_FUNCTIONS(BookmarkMenu)
};

// One level of the tree: files open in the window in front, folders become submenus.
void addTreeItems(MainCommands &commands, QMenu &menu, const QList<BookmarkItem> &items)
{
    for (const BookmarkItem &item : items) {
        if (item.path) {
            // `item` is captured by value because the list it comes from may change between the
            // menu's opening and the choice; `commands` is held by reference and has to outlive
            // the menu.
            commands.addItem(menu, item.name, {}, MainCommands::always(),
                             [&commands, item] { commands.current().openBookmark(item); });
            continue;
        }
        QMenu *folder = menu.addMenu(item.name);
        // A submenu with no entries would open as nothing, so an empty folder gets one greyed line
        // instead.
        if (item.children.isEmpty())
            folder->addAction(BookmarkMenuText::tr("Empty"))->setEnabled(false);
        else
            addTreeItems(commands, *folder, item.children);
    }
}

void fillBookmarksMenu(MainCommands &commands, QMenu &menu)
{
    const QList<BookmarkItem> &items = commands.current().bookmarkLibrary().items();
    if (items.isEmpty())
        menu.addAction(BookmarkMenuText::tr("No bookmarks"))->setEnabled(false);
    else
        addTreeItems(commands, menu, items);
    menu.addSeparator();
    commands.addCommand(menu, QStringLiteral("file.showBookmarksPane"));
}

} // namespace

void registerBookmarkCommands(CommandRegistry &registry)
{
    Command toggle = WindowCommands::make(
        "BookmarkMenu", "file.toggleBookmark", "&Bookmark This File", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
        [](Workspace &workspace) { workspace.toggleBookmarkForActiveDocument(); },
        [](const Workspace &workspace) { return Workspace::canBookmark(workspace.activeDocument()); });
    // The fixed title above is the one for a file without a bookmark; this rule replaces it
    // according to the state.
    toggle.titleWhen<Workspace>([](const Workspace &workspace) {
        return workspace.isBookmarked(workspace.activeDocument()) ? BookmarkMenuText::tr("Remove &Bookmark")
                                                                  : BookmarkMenuText::tr("&Bookmark This File");
    });
    registry.add(std::move(toggle));
    registry.add(WindowCommands::make("BookmarkMenu", "file.showBookmarksPane", "&Show Bookmarks Pane", {},
                                      [](Workspace &workspace) { workspace.showBookmarksPanel(); }));
}

void addBookmarkMenuItems(MainCommands &commands, QMenu &file)
{
    // The toggle heads the list as browsers have it; it stays while the list is rebuilt, so
    // that its key works with the menu closed.
    QMenu *bookmarks = commands.addRebuiltMenu(file, BookmarkMenuText::tr("&Bookmarks"),
                                               [&commands](QMenu &menu) { fillBookmarksMenu(commands, menu); });
    commands.addCommand(*bookmarks, QStringLiteral("file.toggleBookmark"));
    bookmarks->addSeparator();
}
