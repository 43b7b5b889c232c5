/*
 * Registers the File menu's commands and builds the menu out of them. The two passes are joined
 * only by command ids: the `register` functions store what a command does and when it may run, and
 * the `add` functions place ids in menu order. Registration therefore has to come first, since an
 * id the registry does not hold adds no item. Most commands call the workspace they are given;
 * opening a window, quitting and printing ask for the running application, and clearing a recent
 * list writes the shared settings. The recent lists are refilled from the settings at each
 * opening.
 */
#include "App/Menus/FileMenu.h"

#include "App/EditorWindowView.h"
#include "App/HalvenorApp.h"
#include "App/MainCommands.h"
#include "App/Menus/BookmarkMenu.h"
#include "App/Menus/WindowCommands.h"
#include "App/VaultAccess.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/DocumentPrinter.h"
#include "Platform/CommandRegistry.h"
#include "Views/RenameTabSheet.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenu>

namespace {

// The texts of this menu, translated in a context of their own.
struct FileMenuText {
    Q_DECLARE_TR_FUNCTIONS(FileMenu)
};

// --- Recent files and projects ------------------------------------------------------------

QString projectTitle(const QString &path)
{
    // The extension is cut off whatever its case, so "/work/Site.CODE-WORKSPACE" shows as "Site",
    // while a plain folder "/work/site" keeps its full name.
    const QString name = QFileInfo(path).fileName();
    static const QString extension = QStringLiteral(".code-workspace");
    return name.endsWith(extension, Qt::CaseInsensitive) ? name.chopped(extension.size()) : name;
}

QString abbreviatedPath(const QString &path)
{
    const QString home = QDir::homePath();
    // The slash is part of the test so that a neighbour whose name merely begins like the home
    // folder is left alone. With home "/home/u", "/home/u/src" becomes "~/src" and "/home/u"
    // becomes "~", but "/home/u2/src" stays whole.
    if (path == home || path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.sliced(home.size());
    return path;
}

// One item per path, most recent first, then "Clear Menu", which empties only this list.
void fillRecentMenu(MainCommands &commands, QMenu &menu, bool projects)
{
    AppSettings &settings = commands.settings();
    const QStringList paths = projects ? settings.recentProjects() : settings.recentFiles();
    // A `QMenu` shows no tooltips unless told to. Projects need them because two of them in
    // different folders can have the same title; the file list sets none.
    menu.setToolTipsVisible(projects);
    for (const QString &path : paths) {
        // The path is captured by value, as the list it comes from is gone once this function
        // returns. The workspace is looked up when the item is chosen, so the file opens in the
        // window in front at that time.
        QAction *item = commands.addItem(menu, projects ? projectTitle(path) : QFileInfo(path).fileName(), {},
                                         MainCommands::always(),
                                         [&commands, path] { commands.current().open(QUrl::fromLocalFile(path)); });
        if (projects)
            item->setToolTip(abbreviatedPath(path));
    }
    menu.addSeparator();
    // Each list has a command of its own under the same title "Clear Menu". It is added even when
    // the list is empty, so the submenu always has an entry.
    commands.addCommand(menu, projects ? QStringLiteral("file.clearRecentProjects")
                                       : QStringLiteral("file.clearRecentFiles"));
}

// --- Actions ------------------------------------------------------------------------------

// The active document's tab in the pane that holds it; a document in no pane leaves the window
// once its changes are settled; without a document the window closes.
void closeActive(Workspace &workspace)
{
    EditorDocument *document = workspace.activeDocument();
    if (!document) {
        // `closeWindow` is a callback that may be unset; with neither a document nor a callback,
        // nothing happens.
        if (workspace.closeWindow)
            workspace.closeWindow();
        return;
    }
    // The test is whether a pane was found, not its number, so a document in the first pane, index
    // 0, takes this branch too.
    if (const std::optional<qsizetype> pane = workspace.groupIndex(document->id())) {
        workspace.closeTab(*document, *pane);
        return;
    }
    // The question comes before anything is changed, so a refusal leaves the document where it
    // was. The symbols are refreshed last, once the document has been forgotten.
    if (workspace.confirmClose(*document)) {
        workspace.forget(*document);
        workspace.symbols().refresh();
    }
}

void saveWorkspace(Workspace &workspace)
{
    // A workspace that already has a file is written there without asking. One that has none yet
    // gets the same panel as "Save Workspace As…".
    if (workspace.folders().workspaceFileURL)
        workspace.folders().saveWorkspace(*workspace.folders().workspaceFileURL);
    else
        workspace.folders().saveWorkspacePanel();
}

// The application's own commands reach it through the one that runs.
void withApp(const std::function<void(HalvenorApp &)> &perform)
{
    // Without a running application the command does nothing.
    if (HalvenorApp *app = HalvenorApp::running())
        perform(*app);
}

// --- The commands ---------------------------------------------------------------------------

Command fileCommand(const char *id, const char *title, QList<QKeySequence> keys, WindowCommands::Perform perform,
                    WindowCommands::Rule isEnabled = {})
{
    // The context is the one `FileMenuText` declares, so command titles and submenu titles are
    // looked up in the same set of translations.
    return WindowCommands::make("FileMenu", id, title, std::move(keys), std::move(perform), std::move(isEnabled));
}

void registerNewCommands(CommandRegistry &registry)
{
    registry.add(fileCommand("file.new", "&New", {QKeySequence::New}, [](Workspace &w) { w.newDocument(); }));
    // The new window belongs to the application, not to the workspace the command runs on, so the
    // argument goes unused.
    registry.add(fileCommand("file.newWindow", "New &Window", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N)},
                             [](Workspace &) { withApp([](HalvenorApp &app) { app.openEditorWindow(); }); }));
    registry.add(fileCommand("file.vault", "Va&ult…", {}, [](Workspace &) { VaultAccess::show(); }));
    registry.add(fileCommand("file.open", "&Open…", {QKeySequence::Open}, [](Workspace &w) { w.openPanel(); }));
    registry.add(fileCommand("file.openFolder", "Open &Folder…", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O)},
                             [](Workspace &w) { w.folders().openFolderPanel(); }));
    registry.add(fileCommand("file.addFolderToWorkspace", "A&dd Folder to Workspace…", {},
                             [](Workspace &w) { w.folders().addWorkspaceFolderPanel(); }));
    registry.add(fileCommand("file.newWorkspace", "&New Workspace…", {}, [](Workspace &w) { w.folders().newWorkspacePanel(); }));
    // This empties the list in the shared settings and touches no menu: the submenu is short again
    // because it is refilled from the settings the next time it opens.
    registry.add(fileCommand("file.clearRecentFiles", "&Clear Menu", {},
                             [](Workspace &) { AppSettings::shared().setRecentFiles({}); }));
    registry.add(fileCommand("file.clearRecentProjects", "&Clear Menu", {},
                             [](Workspace &) { AppSettings::shared().setRecentProjects({}); }));
}

void registerSaveCommands(CommandRegistry &registry)
{
    using WindowCommands::onActiveDocument;
    using WindowCommands::whenActiveDocument;
    // A plug-in's buffer has no file of its own to save to.
    registry.add(fileCommand("file.save", "&Save", {QKeySequence::Save},
                             [](Workspace &w) { w.saveInBackground(w.activeDocument()); },
                             whenActiveDocument([](const EditorDocument &d) { return !d.origin().isVirtual(); })));
    // Any active document will do here, also a virtual one that plain Save refuses, since this
    // command asks for a new place to save to.
    registry.add(fileCommand("file.saveAs", "Save &As…", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
                             [](Workspace &w) { w.saveAs(w.activeDocument()); }, whenActiveDocument()));
    registry.add(fileCommand("file.saveAll", "Sav&e All", {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)},
                             [](Workspace &w) { w.saveAll(); }));
    // One rule serves both workspace commands: a window with no folder open has no workspace worth
    // writing, so both are greyed out.
    const WindowCommands::Rule hasFolders = [](const Workspace &w) { return !w.folders().workspaceFolders().isEmpty(); };
    registry.add(fileCommand("file.saveWorkspace", "&Save Workspace", {}, saveWorkspace, hasFolders));
    registry.add(fileCommand("file.saveWorkspaceAs", "Save Workspace &As…", {},
                             [](Workspace &w) { w.folders().saveWorkspacePanel(); }, hasFolders));
    // Only an untitled document can be renamed this way; one with a file takes its name from that
    // file.
    registry.add(fileCommand("file.renameTab", "Rename &Tab…", {},
                             onActiveDocument([](Workspace &w, EditorDocument &d) { RenameTabSheet::present(w, d); }),
                             whenActiveDocument([](const EditorDocument &d) { return d.isUntitled(); })));
    // Reload, compare and trash need a file to work on, so the three share this rule. It fails
    // both without an active document and for a document that has no URL yet.
    const WindowCommands::Rule hasFile = whenActiveDocument([](const EditorDocument &d) { return d.url().has_value(); });
    registry.add(fileCommand("file.reload", "Reload from &Disk", {}, [](Workspace &w) { w.revert(w.activeDocument()); },
                             hasFile));
    registry.add(fileCommand("file.compareWithDisk", "Compare wit&h File on Disk", {},
                             [](Workspace &w) { w.compareWithFileOnDisk(w.activeDocument()); }, hasFile));
    // The folder tree's own path: the same question first, and the tabs of the file close.
    registry.add(fileCommand("file.moveToTrash", "&Move to Trash…", {},
                             WindowCommands::onActiveDocument([](Workspace &w, EditorDocument &d) {
                                 // The URL is copied out before the prompt, so it stays valid even
                                 // if the document goes away when its tabs close.
                                 if (const std::optional<QUrl> url = d.url())
                                     w.promptToDeleteSidebarItem(*url);
                             }),
                             hasFile));
}

void registerCloseCommands(CommandRegistry &registry)
{
    // There is no rule because `closeActive` also handles a window without a document, by closing
    // the window; greying the item out would take that use of the key away.
    registry.add(fileCommand("file.close", "&Close", {QKeySequence(Qt::CTRL | Qt::Key_W)}, closeActive));
    registry.add(fileCommand("file.closeAll", "C&lose All", {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W)},
                             [](Workspace &w) { w.closeAll(); }));
    registry.add(fileCommand("file.closeOthers", "Close All but T&his", {},
                             WindowCommands::onActiveDocument(
                                 [](Workspace &w, EditorDocument &d) { w.closeOthers(d); })));
    registry.add(fileCommand("file.closeSaved", "Close All Sa&ved", {}, [](Workspace &w) { w.closeSaved(); }));
    // This closes the window even while documents are open, where "Close" gets to the window only
    // when no document is active.
    registry.add(fileCommand("file.closeWindow", "Close W&indow",
                             {QKeySequence(Qt::CTRL | Qt::ALT | Qt::SHIFT | Qt::Key_W)}, [](Workspace &w) {
                                 if (w.closeWindow)
                                     w.closeWindow();
                             }));
    registry.add(fileCommand("file.print", "&Print…", {QKeySequence::Print},
                             WindowCommands::onActiveDocument([](Workspace &w, EditorDocument &d) {
                                 // The application is needed only to find the window the dialog
                                 // belongs to; without it the dialog is shown with no parent.
                                 HalvenorApp *app = HalvenorApp::running();
                                 DocumentPrinter::showPrintDialog(d, app ? app->windowOf(w) : nullptr);
                             }),
                             WindowCommands::whenActiveDocument()));
    registry.add(fileCommand("file.quit", "&Quit Halvenor", {QKeySequence(Qt::CTRL | Qt::Key_Q)},
                             [](Workspace &) { withApp([](HalvenorApp &app) { app.quit(); }); }));
}

// --- The groups ---------------------------------------------------------------------------

// A submenu of their own keeps the File menu short enough for a mnemonic on every item.
void addWorkspaceItems(MainCommands &commands, QMenu &workspace)
{
    // Mnemonics need to differ only within one menu, so "&New Workspace…" and "&Save Workspace"
    // can reuse the letters of "&New" and "&Save" in the File menu itself.
    commands.addCommand(workspace, QStringLiteral("file.addFolderToWorkspace"));
    commands.addCommand(workspace, QStringLiteral("file.newWorkspace"));
    workspace.addSeparator();
    commands.addCommand(workspace, QStringLiteral("file.saveWorkspace"));
    commands.addCommand(workspace, QStringLiteral("file.saveWorkspaceAs"));
}

// With "Vault…" the File menu has more items than its words have letters; these two share a
// submenu, so that every item keeps a mnemonic of its own.
void addFileOnDiskItems(MainCommands &commands, QMenu &onDisk)
{
    commands.addCommand(onDisk, QStringLiteral("file.reload"));
    commands.addCommand(onDisk, QStringLiteral("file.compareWithDisk"));
}

void addNewItems(MainCommands &commands, QMenu &file)
{
    commands.addCommand(file, QStringLiteral("file.new"));
    commands.addCommand(file, QStringLiteral("file.newWindow"));
    commands.addCommand(file, QStringLiteral("file.vault"));
    file.addSeparator();
    commands.addCommand(file, QStringLiteral("file.open"));
    commands.addCommand(file, QStringLiteral("file.openFolder"));
    // The submenu is made with `addSubmenu` and not `addRebuiltMenu`, since its items are fixed
    // and each greys itself by its command's rule.
    addWorkspaceItems(commands, *commands.addSubmenu(file, FileMenuText::tr("Wor&kspace")));
    file.addSeparator();
    addBookmarkMenuItems(commands, file);
    // The last argument picks the list: false fills this submenu with files, true fills the next
    // one with projects.
    commands.addRebuiltMenu(file, FileMenuText::tr("Open &Recent File"),
                            [&commands](QMenu &menu) { fillRecentMenu(commands, menu, false); });
    commands.addRebuiltMenu(file, FileMenuText::tr("Open Recent Pro&ject"),
                            [&commands](QMenu &menu) { fillRecentMenu(commands, menu, true); });
}

void addSaveItems(MainCommands &commands, QMenu &file)
{
    // This group and the two after it open with their own separator, so a group can be moved or
    // dropped without leaving a stray line behind.
    file.addSeparator();
    commands.addCommand(file, QStringLiteral("file.save"));
    commands.addCommand(file, QStringLiteral("file.saveAs"));
    commands.addCommand(file, QStringLiteral("file.saveAll"));
    file.addSeparator();
    commands.addCommand(file, QStringLiteral("file.renameTab"));
    file.addSeparator();
    addFileOnDiskItems(commands, *commands.addSubmenu(file, FileMenuText::tr("File on &Disk")));
    commands.addCommand(file, QStringLiteral("file.moveToTrash"));
}

void addCloseItems(MainCommands &commands, QMenu &file)
{
    file.addSeparator();
    commands.addCommand(file, QStringLiteral("file.close"));
    commands.addCommand(file, QStringLiteral("file.closeAll"));
    commands.addCommand(file, QStringLiteral("file.closeOthers"));
    commands.addCommand(file, QStringLiteral("file.closeSaved"));
    file.addSeparator();
    commands.addCommand(file, QStringLiteral("file.closeWindow"));
}

void addPrintAndQuitItems(MainCommands &commands, QMenu &file)
{
    file.addSeparator();
    commands.addCommand(file, QStringLiteral("file.print"));
    // The desktop has no application menu: quitting ends the File menu, as elsewhere here.
    file.addSeparator();
    // The returned item is used at once, so "file.quit" has to be registered by now. The role
    // tells Qt outright that this is the quit item, instead of leaving it to be guessed from a
    // translated title.
    commands.addCommand(file, QStringLiteral("file.quit"))->setMenuRole(QAction::QuitRole);
}

} // namespace

void registerFileCommands(CommandRegistry &registry)
{
    // The order of these calls does not affect the menu, whose order comes from
    // `addFileMenuItems`; what matters is that they run before it.
    registerNewCommands(registry);
    registerSaveCommands(registry);
    registerCloseCommands(registry);
}

void addFileMenuItems(MainCommands &commands, QMenu &file)
{
    // Here the order is what the user sees, from top to bottom, with Quit at the end.
    addNewItems(commands, file);
    addSaveItems(commands, file);
    addCloseItems(commands, file);
    addPrintAndQuitItems(commands, file);
}
