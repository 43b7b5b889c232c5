/*
 * Decides what the workspace's sidebars offer and do: the right dock's panels, whether a document
 * can be or already is bookmarked, and opening a chosen file so that it shows even when the
 * terminal stood at full height.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Find/FindEngine.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Window/WindowChrome.h"

#include <algorithm>

QList<SidebarPanel> Workspace::rightDockPanels() const
{
    // Built-in panels come first in this fixed order; plugin panels follow in the order `panels`
    // yields them.
    QList<SidebarPanel> panels{SidebarPanel::agent(), SidebarPanel::cli(CommandLineAgent::claude),
                               SidebarPanel::cli(CommandLineAgent::codex)};
    for (const PluginPanel &panel : plugins().panels(PanelSide::right))
        panels.append(SidebarPanel::plugin(panel.id()));
    return panels;
}

bool Workspace::leaveTerminalFullHeightForSidebarChoice()
{
    if (!m_chrome->isFullHeight())
        return false;
    // The setter stores the layout and announces the change of full height.
    m_chrome->setTerminalMaximized(false);
    return true;
}

bool Workspace::canBookmark(const EditorDocument *document)
{
    return document && !document->origin().isVirtual() && document->url().has_value();
}

bool Workspace::isBookmarked(const EditorDocument *document) const
{
    return document && document->url() && m_bookmarkLibrary.contains(*document->url());
}

void Workspace::openFromSidebar(const QUrl &file)
{
    // Kept before opening, because leaving full height clears the very state that decides whether
    // the editor takes focus.
    const bool wasFullHeight = leaveTerminalFullHeightForSidebarChoice();
    open(file);
    if (wasFullHeight)
        focusEditor();
}
