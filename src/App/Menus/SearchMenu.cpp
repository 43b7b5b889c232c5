/*
 * Registers the commands for searching in files, line bookmarks and going to a line, and lays out
 * the search menu from command ids. Handlers receive the workspace when they run, and the bookmark
 * ones go on from there to the editor session of the active document in the active pane. Nothing
 * about a document or session is therefore held between the building of the menu and the choice of
 * an item.
 */
#include "App/Menus/SearchMenu.h"

#include "App/MainCommands.h"
#include "App/Menus/WindowCommands.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Find/FindState.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/EditorSession.h"
#include "Editor/GutterView.h"
#include "Platform/CommandRegistry.h"
#include "Views/GoToLineSheet.h"

#include <QCoreApplication>
#include <QMenu>


namespace {

// The texts of this menu, translated in a context of their own.
struct SearchMenuText {
    Q_DECLARE_TR_FUNCTIONS(SearchMenu)
};

// The editor session of the active document in the active pane, made as a chosen item makes it.
void onActiveSession(Workspace &workspace, const std::function<void(EditorSession &)> &perform)
{
    // Both lookups can come back null, for no active document or no session for it in the active
    // group; perform is then not called and the command does nothing.
    if (EditorDocument *document = workspace.activeDocument())
        if (EditorSession *session = EditorSession::in(*document, workspace.activeGroupID()))
            perform(*session);
}

// Builds a command that acts on an editor session instead of a workspace. It is tied to the active
// document rule, while onActiveSession checks again at run time, because a document alone does not
// guarantee a session.
Command sessionCommand(const char *id, const char *title, QList<QKeySequence> keys,
                       std::function<void(EditorSession &)> perform)
{
    return WindowCommands::make(
        "SearchMenu", id, title, std::move(keys),
        [perform = std::move(perform)](Workspace &workspace) { onActiveSession(workspace, perform); },
        WindowCommands::whenActiveDocument());
}

void registerLineBookmarkCommands(CommandRegistry &registry)
{
    // The caret line is read when the command runs, so the toggle applies to where the caret is
    // then, not where it was when the command was registered.
    registry.add(sessionCommand("search.toggleLineBookmark", "&Toggle Line Bookmark", {QKeySequence(Qt::CTRL | Qt::Key_F2)},
                                [](EditorSession &session) { session.toggleBookmark(session.caretLine()); }));
    // The argument of goToBookmark is the direction: false goes forward to the next bookmark, true
    // back to the previous one. F2 and Shift+F2 differ only in that value.
    registry.add(sessionCommand("search.nextLineBookmark", "&Next Line Bookmark", {QKeySequence(Qt::Key_F2)},
                                [](EditorSession &session) { session.goToBookmark(false); }));
    registry.add(sessionCommand("search.previousLineBookmark", "&Previous Line Bookmark",
                                {QKeySequence(Qt::SHIFT | Qt::Key_F2)},
                                [](EditorSession &session) { session.goToBookmark(true); }));
    registry.add(sessionCommand("search.removeBookmarkedLines", "&Remove Bookmarked Lines", {},
                                [](EditorSession &session) { session.removeBookmarkedLines(); }));
    registry.add(sessionCommand("search.clearLineBookmarks", "&Clear All Line Bookmarks", {}, [](EditorSession &session) {
        // Bookmarks are stored on the document as offsets, so an empty list drops them all in one
        // step. The gutter belongs to the session and is asked separately to repaint.
        session.document().setBookmarkOffsets({});
        // At once, not with the next edit or scroll.
        session.gutter()->update();
    }));
}

void addLineBookmarks(MainCommands &commands, QMenu &search)
{
    // The submenu takes the active document condition itself, matching the rule sessionCommand
    // gives the commands inside it, so it is greyed as a whole instead of opening onto disabled
    // items.
    QMenu *bookmarks = commands.addSubmenu(search, SearchMenuText::tr("&Line Bookmarks"), commands.whenActiveDocument());
    commands.addCommands(*bookmarks, {"search.toggleLineBookmark", "search.nextLineBookmark",
                                       "search.previousLineBookmark"});
    bookmarks->addSeparator();
    commands.addCommands(*bookmarks, {"search.removeBookmarkedLines", "search.clearLineBookmarks"});
}

} // namespace

void registerSearchMenuCommands(CommandRegistry &registry)
{
    registry.add(WindowCommands::make("SearchMenu", "search.findInFiles", "Find &in Files…",
                                      {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F)},
                                      [](Workspace &workspace) { workspace.showFindInFiles(std::nullopt); }));
    registry.add(WindowCommands::make("SearchMenu", "search.replaceInFiles", "R&eplace in Files…", {},
                                      [](Workspace &workspace) {
                                          // Opens the same search as the command above, again with
                                          // no value passed, then switches the replace part on
                                          // through the workspace's find state.
                                          workspace.showFindInFiles(std::nullopt);
                                          workspace.find().setShowsReplace(true);
                                      }));
    registerLineBookmarkCommands(registry);
    // Built with make rather than sessionCommand because the sheet is given the whole workspace,
    // so no session is looked up before it is presented.
    registry.add(WindowCommands::make("SearchMenu", "search.goToLine", "&Go to Line…",
                                      {QKeySequence(Qt::CTRL | Qt::Key_L)},
                                      [](Workspace &workspace) { GoToLineSheet::present(workspace); }));
}

void addSearchMenuItems(MainCommands &commands, QMenu &search)
{
    // These ids are not among those registerSearchMenuCommands adds, so the items rely on the find
    // commands being registered separately; the same holds for the mark and clear ids in the next
    // group.
    commands.addCommands(search, {"search.find", "search.replace", "search.findNext", "search.findPrevious",
                                   "search.useSelectionForFind"});
    search.addSeparator();
    commands.addCommands(search, {"search.findInFiles", "search.replaceInFiles", "search.markAll",
                                   "search.clearMarks", "search.clearSearchField"});
    search.addSeparator();
    addLineBookmarks(commands, search);
    search.addSeparator();
    commands.addCommand(search, QStringLiteral("search.goToLine"));
}
