#include "App/Menus/FileMenu.h"

#include "App/HalvenorApp.h"
#include "App/MainCommands.h"
#include "App/Menus/BookmarkMenu.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/DocumentPrinter.h"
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

QKeySequence ctrl(Qt::Key key, Qt::KeyboardModifiers others = {})
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier | others, key));
}

// --- Recent files and projects ------------------------------------------------------------

QString projectTitle(const QString &path)
{
    const QString name = QFileInfo(path).fileName();
    static const QString extension = QStringLiteral(".code-workspace");
    return name.endsWith(extension, Qt::CaseInsensitive) ? name.chopped(extension.size()) : name;
}

QString abbreviatedPath(const QString &path)
{
    const QString home = QDir::homePath();
    if (path == home || path.startsWith(home + QLatin1Char('/')))
        return QLatin1Char('~') + path.sliced(home.size());
    return path;
}

// One item per path, most recent first, then "Clear Menu", which empties only this list.
void fillRecentMenu(MainCommands &commands, QMenu &menu, bool projects)
{
    AppSettings &settings = commands.settings();
    const QStringList paths = projects ? settings.recentProjects() : settings.recentFiles();
    menu.setToolTipsVisible(projects);
    for (const QString &path : paths) {
        QAction *item = commands.addItem(menu, projects ? projectTitle(path) : QFileInfo(path).fileName(), {},
                                         MainCommands::always(),
                                         [&commands, path] { commands.current().open(QUrl::fromLocalFile(path)); });
        if (projects)
            item->setToolTip(abbreviatedPath(path));
    }
    menu.addSeparator();
    commands.addItem(menu, FileMenuText::tr("Clear Menu"), {}, MainCommands::always(), [&settings, projects] {
        if (projects)
            settings.setRecentProjects({});
        else
            settings.setRecentFiles({});
    });
}

// --- Rules --------------------------------------------------------------------------------

MainCommands::Rule activeDocumentWhere(MainCommands &commands, std::function<bool(const EditorDocument &)> holds)
{
    return [&commands, holds = std::move(holds)] {
        const EditorDocument *document = commands.activeDocument();
        return document && holds(*document);
    };
}

MainCommands::Rule whenWorkspaceFolders(MainCommands &commands)
{
    return [&commands] { return !commands.current().workspaceFolders().isEmpty(); };
}

// --- Actions ------------------------------------------------------------------------------

// The active document's tab in the pane that holds it; a document in no pane leaves the window
// once its changes are settled; without a document the window closes.
void closeActive(Workspace &workspace)
{
    EditorDocument *document = workspace.activeDocument();
    if (!document) {
        if (workspace.closeWindow)
            workspace.closeWindow();
        return;
    }
    if (const std::optional<qsizetype> pane = workspace.groupIndex(document->id())) {
        workspace.closeTab(*document, *pane);
        return;
    }
    if (workspace.confirmClose(*document)) {
        workspace.forget(*document);
        workspace.symbols().refresh();
    }
}

void saveWorkspace(Workspace &workspace)
{
    if (workspace.workspaceFileURL)
        workspace.saveWorkspace(*workspace.workspaceFileURL);
    else
        workspace.saveWorkspacePanel();
}

// --- The groups ---------------------------------------------------------------------------

void addNewItems(MainCommands &commands, QMenu &file)
{
    HalvenorApp &app = commands.app();
    commands.addItem(file, FileMenuText::tr("New"), QKeySequence::New, MainCommands::always(),
                     [&commands] { commands.current().newDocument(); });
    commands.addItem(file, FileMenuText::tr("New Window"), ctrl(Qt::Key_N, Qt::ShiftModifier), MainCommands::always(),
                     [&app] { app.openEditorWindow(); });
    file.addSeparator();
    commands.addItem(file, FileMenuText::tr("Open…"), QKeySequence::Open, MainCommands::always(),
                     [&commands] { commands.current().openPanel(); });
    commands.addItem(file, FileMenuText::tr("Open Folder…"), ctrl(Qt::Key_O, Qt::ShiftModifier), MainCommands::always(),
                     [&commands] { commands.current().openFolderPanel(); });
    commands.addItem(file, FileMenuText::tr("Add Folder to Workspace…"), {}, MainCommands::always(),
                     [&commands] { commands.current().addWorkspaceFolderPanel(); });
    commands.addItem(file, FileMenuText::tr("New Workspace…"), {}, MainCommands::always(),
                     [&commands] { commands.current().newWorkspacePanel(); });
    file.addSeparator();
    addBookmarkMenuItems(commands, file);
    commands.addRebuiltMenu(file, FileMenuText::tr("Open Recent File"),
                            [&commands](QMenu &menu) { fillRecentMenu(commands, menu, false); });
    commands.addRebuiltMenu(file, FileMenuText::tr("Open Recent Project"),
                            [&commands](QMenu &menu) { fillRecentMenu(commands, menu, true); });
}

void addSaveItems(MainCommands &commands, QMenu &file)
{
    const MainCommands::Rule active = commands.whenActiveDocument();
    file.addSeparator();
    // A plug-in's buffer has no file of its own to save to.
    commands.addItem(file, FileMenuText::tr("Save"), QKeySequence::Save,
                     activeDocumentWhere(commands, [](const EditorDocument &d) { return !d.origin().isVirtual(); }),
                     [&commands] { commands.current().save(commands.activeDocument()); });
    commands.addItem(file, FileMenuText::tr("Save As…"), ctrl(Qt::Key_S, Qt::ShiftModifier), active,
                     [&commands] { commands.current().saveAs(commands.activeDocument()); });
    commands.addItem(file, FileMenuText::tr("Save All"), ctrl(Qt::Key_S, Qt::AltModifier), MainCommands::always(),
                     [&commands] { commands.current().saveAll(); });
    file.addSeparator();
    commands.addItem(file, FileMenuText::tr("Save Workspace"), {}, whenWorkspaceFolders(commands),
                     [&commands] { saveWorkspace(commands.current()); });
    commands.addItem(file, FileMenuText::tr("Save Workspace As…"), {}, whenWorkspaceFolders(commands),
                     [&commands] { commands.current().saveWorkspacePanel(); });
    file.addSeparator();
    commands.addItem(file, FileMenuText::tr("Rename Tab…"), {},
                     activeDocumentWhere(commands, [](const EditorDocument &d) { return d.isUntitled(); }),
                     [&commands] { RenameTabSheet::present(commands.current(), *commands.activeDocument()); });
    file.addSeparator();
    const MainCommands::Rule hasFile =
        activeDocumentWhere(commands, [](const EditorDocument &d) { return d.url().has_value(); });
    commands.addItem(file, FileMenuText::tr("Reload from Disk"), {}, hasFile,
                     [&commands] { commands.current().revert(commands.activeDocument()); });
    commands.addItem(file, FileMenuText::tr("Compare with File on Disk"), {}, hasFile,
                     [&commands] { commands.current().compareWithFileOnDisk(commands.activeDocument()); });
}

void addCloseItems(MainCommands &commands, QMenu &file)
{
    file.addSeparator();
    commands.addItem(file, FileMenuText::tr("Close"), QKeySequence(Qt::CTRL | Qt::Key_W), MainCommands::always(),
                     [&commands] { closeActive(commands.current()); });
    commands.addItem(file, FileMenuText::tr("Close All"), ctrl(Qt::Key_W, Qt::ShiftModifier), MainCommands::always(),
                     [&commands] { commands.current().closeAll(); });
    commands.addItem(file, FileMenuText::tr("Close All but This"), {}, MainCommands::always(), [&commands] {
        if (EditorDocument *document = commands.activeDocument())
            commands.current().closeOthers(*document);
    });
    commands.addItem(file, FileMenuText::tr("Close All Saved"), {}, MainCommands::always(),
                     [&commands] { commands.current().closeSaved(); });
    file.addSeparator();
    commands.addItem(file, FileMenuText::tr("Close Window"), ctrl(Qt::Key_W, Qt::AltModifier | Qt::ShiftModifier),
                     MainCommands::always(), [&commands] {
                         if (const std::function<void()> &close = commands.current().closeWindow)
                             close();
                     });
}

void addPrintAndQuitItems(MainCommands &commands, QMenu &file)
{
    file.addSeparator();
    commands.addItem(file, FileMenuText::tr("Print…"), QKeySequence::Print, commands.whenActiveDocument(), [&commands] {
        if (EditorDocument *document = commands.activeDocument())
            DocumentPrinter::showPrintDialog(*document, &commands.window());
    });
    // The desktop has no application menu: quitting ends the File menu, as elsewhere here.
    file.addSeparator();
    HalvenorApp &app = commands.app();
    QAction *quit = commands.addItem(file, FileMenuText::tr("Quit Halvenor"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                                     MainCommands::always(), [&app] { app.quit(); });
    quit->setMenuRole(QAction::QuitRole);
}

} // namespace

void addFileMenuItems(MainCommands &commands, QMenu &file)
{
    addNewItems(commands, file);
    addSaveItems(commands, file);
    addCloseItems(commands, file);
    addPrintAndQuitItems(commands, file);
}
