/*
 * Connects a plug-in panel view to the window it sits in. make() gives the view a set of callbacks
 * into the workspace and then ties the workspace's signals to the view's refresh requests. The
 * callbacks hold the window weakly and do nothing, or return no folder, once it is gone. The
 * segment functions turn the manager's panels into entries for the panel switcher.
 */
#include "Views/Plugins/PluginPanelPage.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Folders/WindowFolders.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Plugins/PluginPanelView.h"

#include <QPointer>
#include <QUuid>

namespace {

PluginPanelView::Host panelHostOf(Workspace &workspace)
{
    QPointer<Workspace> window(&workspace);
    PluginPanelView::Host host;
    host.folderRoot = [window]() -> std::optional<QString> {
        const std::optional<QUrl> root = window ? window->folders().folderRoot() : std::nullopt;
        return root ? std::optional(root->toLocalFile()) : std::nullopt;
    };
    host.open = [window](const QString &path) {
        // An encrypted vault never opens because a plug-in's panel named it.
        if (window && !Workspace::isVaultFile(path))
            window->open(QUrl::fromLocalFile(path));
    };
    host.presentError = [window](const QString &message) {
        if (window)
            window->presentError(message);
    };
    return host;
}

QUuid activeDocumentID(const Workspace &workspace)
{
    const EditorDocument *document = workspace.activeDocument();
    // No active document gives the null id, so going from none to none compares equal and causes
    // no redraw.
    return document ? document->id() : QUuid();
}

// Redraws the panel when the window's folders, their contents or its active document change.
void redrawOnWindowChanges(Workspace &workspace, PluginPanelView &view)
{
    WindowFolders &folders = workspace.folders();
    // The view is the receiver, so the connections end when it is destroyed.
    for (auto signal : {&WindowFolders::folderRefreshTokenChanged, &WindowFolders::folderContentTokenChanged})
        QObject::connect(&folders, signal, &view, &PluginPanelView::requestRefresh);
    // Shared because each of the connections below holds its own copy of the lambda, and all must
    // compare with the same last id. When a switch from one document to another fires several
    // signals, the first stores the new id and asks for a redraw; the others find it equal and
    // return.
    auto shown = std::make_shared<QUuid>(activeDocumentID(workspace));
    const auto documentMoved = [&workspace, &view, shown] {
        const QUuid now = activeDocumentID(workspace);
        if (now == *shown)
            return;
        *shown = now;
        view.requestRefresh();
    };
    for (auto signal : {&Workspace::activeGroupIDChanged, &Workspace::groupsChanged, &Workspace::documentsChanged})
        QObject::connect(&workspace, signal, &view, documentMoved);
}

} // namespace

namespace PluginPanelPage {

PluginPanelView *make(Workspace &workspace, const QString &key, QWidget *parent)
{
    auto *view = new PluginPanelView(workspace.plugins(), key, panelHostOf(workspace), parent);
    redrawOnWindowChanges(workspace, *view);
    return view;
}

PanelSwitcher::Segment segment(const PluginPanel &panel)
{
    // A panel "Tasks" of the plug-in "Notes" reads "Tasks — Notes", which tells apart panels of
    // the same title from different plug-ins.
    return {SidebarPanel::plugin(panel.id()), panel.symbol, panel.title + QStringLiteral(" — ") + panel.pluginName};
}

QList<PanelSwitcher::Segment> segments(const Workspace &workspace, PanelSide side)
{
    QList<PanelSwitcher::Segment> found;
    for (const PluginPanel &panel : workspace.plugins().panels(side))
        found.append(segment(panel));
    return found;
}

} // namespace PluginPanelPage
