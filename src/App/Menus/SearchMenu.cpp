#include "App/Menus/SearchMenu.h"

#include "App/MainCommands.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Find/FindState.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/EditorSession.h"
#include "Editor/GutterView.h"
#include "Editor/SearchCommands.h"
#include "Platform/CommandRegistry.h"
#include "Views/GoToLineSheet.h"

#include <QCoreApplication>
#include <QMenu>

namespace {

// The texts of this menu, translated in a context of their own.
struct SearchMenuText {
    Q_DECLARE_TR_FUNCTIONS(SearchMenu)
};

// The find commands are defined once, with their titles and keys, for the menu, the find views
// and whatever runs commands by id.
void addRegistered(MainCommands &commands, QMenu &menu, const char *id)
{
    const CommandRegistry &registry = CommandRegistry::shared().including(registerSearchCommands);
    const Command *command = registry.find(QString::fromLatin1(id));
    Q_ASSERT(command);
    commands.addItem(menu, command->title, command->shortcuts.value(0), MainCommands::always(),
                     [&commands, command] { command->perform(&commands.current()); });
}

void addSessionItem(MainCommands &commands, QMenu &menu, const QString &title, const QKeySequence &key,
                    std::function<void(EditorSession &)> action)
{
    commands.addItem(menu, title, key, commands.whenActiveDocument(), [&commands, action = std::move(action)] {
        if (EditorSession *session = commands.session())
            action(*session);
    });
}

void addLineBookmarks(MainCommands &commands, QMenu &search)
{
    QMenu *bookmarks = commands.addSubmenu(search, SearchMenuText::tr("Line Bookmarks"), commands.whenActiveDocument());
    addSessionItem(commands, *bookmarks, SearchMenuText::tr("Toggle Line Bookmark"),
                   QKeySequence(Qt::CTRL | Qt::Key_F2),
                   [](EditorSession &session) { session.toggleBookmark(session.caretLine()); });
    addSessionItem(commands, *bookmarks, SearchMenuText::tr("Next Line Bookmark"), QKeySequence(Qt::Key_F2),
                   [](EditorSession &session) { session.goToBookmark(false); });
    addSessionItem(commands, *bookmarks, SearchMenuText::tr("Previous Line Bookmark"),
                   QKeySequence(Qt::SHIFT | Qt::Key_F2), [](EditorSession &session) { session.goToBookmark(true); });
    bookmarks->addSeparator();
    addSessionItem(commands, *bookmarks, SearchMenuText::tr("Remove Bookmarked Lines"), {},
                   [](EditorSession &session) { session.removeBookmarkedLines(); });
    addSessionItem(commands, *bookmarks, SearchMenuText::tr("Clear All Line Bookmarks"), {},
                   [](EditorSession &session) {
                       session.document().setBookmarkOffsets({});
                       // At once, not with the next edit or scroll.
                       session.gutter()->update();
                   });
}

} // namespace

void addSearchMenuItems(MainCommands &commands, QMenu &search)
{
    for (const char *id : {"search.find", "search.replace", "search.findNext", "search.findPrevious",
                           "search.useSelectionForFind"})
        addRegistered(commands, search, id);
    search.addSeparator();
    commands.addItem(search, SearchMenuText::tr("Find in Files…"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_F),
                     MainCommands::always(), [&commands] { commands.current().showFindInFiles(std::nullopt); });
    commands.addItem(search, SearchMenuText::tr("Replace in Files…"), {}, MainCommands::always(), [&commands] {
        Workspace &workspace = commands.current();
        workspace.showFindInFiles(std::nullopt);
        workspace.find().setShowsReplace(true);
    });
    for (const char *id : {"search.markAll", "search.clearMarks", "search.clearSearchField"})
        addRegistered(commands, search, id);
    search.addSeparator();
    addLineBookmarks(commands, search);
    search.addSeparator();
    commands.addItem(search, SearchMenuText::tr("Go to Line…"), QKeySequence(Qt::CTRL | Qt::Key_L),
                     MainCommands::always(), [&commands] { GoToLineSheet::present(commands.current()); });
}
