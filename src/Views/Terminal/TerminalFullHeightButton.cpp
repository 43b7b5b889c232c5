/*
 * Ties a header button to the window's full-height flag. A click only asks the workspace to
 * toggle; symbol, help and tint change in follow(), which runs once at construction and then on
 * each change signal.
 */
#include "Views/Terminal/TerminalFullHeightButton.h"

#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"

#include <QPointer>

TerminalFullHeightButton::TerminalFullHeightButton(Workspace &workspace, QWidget *parent)
    : TerminalHeaderButton(QString(), QString(), false,
                           [window = QPointer<Workspace>(&workspace)] {
                               // The guarded pointer turns null with the workspace, so a click
                               // after that does nothing.
                               if (window)
                                   window->toggleTerminalFullHeight();
                           },
                           parent)
{
    WindowChrome &chrome = workspace.chrome();
    follow(chrome.terminalMaximized());
    connect(&chrome, &WindowChrome::terminalMaximizedChanged, this,
            [this, &chrome] { follow(chrome.terminalMaximized()); });
}

void TerminalFullHeightButton::follow(bool maximized)
{
    if (maximized) {
        setSymbol(QStringLiteral("arrow.down.right.and.arrow.up.left"));
        setHelp(tr("Restore the panel to its previous height"));
    } else {
        setSymbol(QStringLiteral("arrow.up.left.and.arrow.down.right"));
        setHelp(tr("Fill the window with the terminal"));
    }
    setProminent(maximized);
}
