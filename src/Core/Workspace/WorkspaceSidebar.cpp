#include "Core/Workspace/Workspace.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Find/FindEngine.h"
#include "Core/Workspace/WindowChrome.h"

#include <algorithm>

QList<SidebarPanel> Workspace::rightDockPanels() const
{
    // Plug-in panels join here once plug-ins can declare them.
    return {SidebarPanel::agent(), SidebarPanel::cli(CommandLineAgent::claude), SidebarPanel::cli(CommandLineAgent::codex)};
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
    if (!document || !document->url())
        return false;
    const QStringList paths = m_bookmarkLibrary.bookmarkedPaths();
    const QString path = document->url()->toLocalFile();
    if (paths.contains(path))
        return true;
    // The same file reached another way: only names that match are worth resolving.
    const QString name = document->url()->fileName();
    const QString canonical = FindEngine::canonicalPath(path);
    return std::ranges::any_of(paths, [&](const QString &bookmarked) {
        return QUrl::fromLocalFile(bookmarked).fileName() == name && FindEngine::canonicalPath(bookmarked) == canonical;
    });
}
