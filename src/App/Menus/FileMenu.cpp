#include "App/Menus/FileMenu.h"

#include "App/HalvenorApp.h"
#include "App/MainCommands.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/DocumentPrinter.h"

#include <QAction>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMenu>

namespace {

QString tr(const char *text)
{
    return QCoreApplication::translate("FileMenu", text);
}

} // namespace

void addFileMenuItems(MainCommands &commands, QMenu &file)
{
    HalvenorApp &app = commands.app();
    commands.addItem(file, tr("New &Window"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N), MainCommands::always(),
                     [&app] { app.openEditorWindow(); });
    commands.addItem(file, tr("&Save"), QKeySequence::Save, commands.whenActiveDocument(), [&commands] {
        commands.current().save(commands.activeDocument());
    });
    commands.addItem(file, tr("&Print…"), QKeySequence::Print, commands.whenActiveDocument(), [&commands] {
        DocumentPrinter::showPrintDialog(*commands.activeDocument(), &commands.window());
    });
    file.addSeparator();
    commands.addItem(file, tr("Close Window"), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W), MainCommands::always(),
                     [&commands] { commands.window().close(); });
    QAction *quit = commands.addItem(file, tr("&Quit Halvenor"), QKeySequence(Qt::CTRL | Qt::Key_Q),
                                     MainCommands::always(), [&app] { app.quit(); });
    quit->setMenuRole(QAction::QuitRole);
}
