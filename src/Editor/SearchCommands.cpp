/*
 * Ties the ids, menu texts and shortcuts of the search commands to calls on `FindCommands`. Each
 * entry brings a small function that takes a `FindCommands`; when its command runs on a
 * `Workspace`, one is made for that workspace and handed over, so an entry is bound to no window
 * when it is added.
 */
#include "Editor/SearchCommands.h"

#include "Core/Workspace/Workspace.h"
#include "Editor/FindCommands.h"
#include "Platform/CommandRegistry.h"

#include <QCoreApplication>

namespace {

void add(CommandRegistry &registry, const char *id, const char *text, QList<QKeySequence> keys,
         std::function<void(FindCommands)> perform)
{
    // The text is looked up in the translations here, as the command is added, so a translator
    // installed later does not change it.
    registry.add(Command::on<Workspace>(QString::fromLatin1(id), QCoreApplication::translate("SearchCommands", text),
                                        std::move(keys), [perform = std::move(perform)](Workspace &workspace) {
                                            perform(FindCommands(workspace));
                                        }));
}

} // namespace

void registerSearchCommands(CommandRegistry &registry)
{
    add(registry, "search.find", "&Find…", {QKeySequence(Qt::CTRL | Qt::Key_F)},
        [](FindCommands find) { find.showFind(false, SearchScope::currentFile); });
    add(registry, "search.replace", "&Replace…", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_F)},
        [](FindCommands find) { find.showFind(true, SearchScope::currentFile); });
    add(registry, "search.findNext", "Find &Next", {QKeySequence(Qt::CTRL | Qt::Key_G)},
        [](FindCommands find) { find.findNext(false); });
    // The same call as for the next match, with the flag set to go backwards.
    add(registry, "search.findPrevious", "Find &Previous", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_G)},
        [](FindCommands find) { find.findNext(true); });
    add(registry, "search.useSelectionForFind", "&Use Selection for Find", {QKeySequence(Qt::CTRL | Qt::Key_E)},
        [](FindCommands find) { find.useSelectionForFind(); });
    // From here on the key lists are empty: these commands have no shortcut.
    add(registry, "search.markAll", "&Mark All Occurrences", {}, [](FindCommands find) { find.markAll(); });
    add(registry, "search.clearMarks", "&Clear Marks", {}, [](FindCommands find) { find.clearMarks(); });
    add(registry, "search.clearSearchField", "Clear &Search Field", {}, [](FindCommands find) { find.clearFind(); });
}
