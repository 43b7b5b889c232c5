/*
 * Builds a plain main window with an empty central widget and a File menu whose Quit item asks the
 * application to close all its windows.
 */
#include "App/EditorWindow.h"

#include "Platform/AppIdentity.h"

#include <QAction>
#include <QApplication>
#include <QMenuBar>

EditorWindow::EditorWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setWindowTitle(QString::fromLatin1(AppIdentity::displayName));
    // Closing only hides the window, so its parent or whoever made it has to delete it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(1100, 760);
    setCentralWidget(new QWidget(this));
    buildMenus();
}

void EditorWindow::buildMenus()
{
    QMenu *fileMenu = menuBar()->addMenu(tr("&File"));
    QAction *quit = fileMenu->addAction(tr("&Quit Halvenor"));
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setShortcutContext(Qt::ApplicationShortcut);
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, qApp, &QApplication::closeAllWindows);
}
