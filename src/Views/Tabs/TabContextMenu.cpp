/*
 * Builds a tab's context menu from groups of items, each bound to the tab's document. Titles and
 * enabled states are worked out once, while the menu is built; the actions run later and act on
 * the document they are then handed. They hold the workspace by reference, so it has to outlive
 * the menu, and pane indices by value, as they stood at building.
 */
#include "Views/Tabs/TabContextMenu.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/FileManager.h"
#include "Views/GuardedMenuItem.h"
#include "Views/Plugins/PluginContextMenuItems.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

namespace TabContextMenu {

namespace {

// Actions run after the menu has closed, against whatever is left of the tab by then.
template <typename Action>
void addItem(QMenu *menu, const QString &title, bool enabled, EditorDocument &document, Action action)
{
    // Handlers take the document as a parameter instead of capturing `document`, since it may have
    // been closed between the menu's opening and the choice.
    addGuardedMenuItem(menu, title, enabled, document, action);
}

void addRenameItem(QMenu *menu, Workspace &workspace, EditorDocument &document)
{
    // Only an untitled document can be renamed here; for others the item is shown disabled.
    addItem(menu, QObject::tr("Rename…"), document.isUntitled(), document,
            [&workspace](EditorDocument &shown) { workspace.promptToRename(&shown); });
}

void addBookmarkItem(QMenu *menu, Workspace &workspace, EditorDocument &document)
{
    // The title follows the bookmark's state at building, while the action toggles whatever state
    // it finds when it runs.
    addItem(menu, workspace.isBookmarked(&document) ? QObject::tr("Remove Bookmark") : QObject::tr("Bookmark This File"),
            Workspace::canBookmark(&document), document, [&workspace](EditorDocument &shown) { workspace.toggleBookmark(&shown); });
}

void addCloseItems(QMenu *menu, Workspace &workspace, EditorDocument &document, qsizetype groupIndex)
{
    // The pane index matters here and in the next item: the same document may be open in several
    // panes, and these two act on the pane whose tab was clicked.
    addItem(menu, QObject::tr("Close"), true, document,
            [&workspace, groupIndex](EditorDocument &shown) { workspace.closeTab(shown, groupIndex); });
    addItem(menu, QObject::tr("Close Others in This Pane"), true, document,
            [&workspace, groupIndex](EditorDocument &shown) { workspace.closeOthersInPane(shown, groupIndex); });
    // Needs the document in at least two panes; with one, this item is disabled and Close does the
    // work.
    addItem(menu, QObject::tr("Close in All Panes"), workspace.groupIndices(document.id()).size() >= 2, document,
            [&workspace](EditorDocument &shown) {
                // The confirmation comes before `forget`, so a refusal leaves the document open in
                // all its panes.
                if (!workspace.confirmClose(shown))
                    return;
                workspace.forget(shown);
                workspace.symbols().refresh();
            });
    addItem(menu, QObject::tr("Close All"), true, document, [&workspace](EditorDocument &) { workspace.closeAll(); });
}

void addPaneItems(QMenu *menu, Workspace &workspace, EditorDocument &document, qsizetype groupIndex)
{
    const bool severalPanes = workspace.groups().size() >= 2;
    addItem(menu, QObject::tr("Split Editor Right"), workspace.layout() != SplitLayout::grid, document,
            [&workspace](EditorDocument &shown) {
                // `splitEditor` takes no document, so the clicked tab, which need not be the
                // active one, is selected first.
                workspace.select(shown);
                workspace.splitEditor();
            });
    QMenu *panes = menu->addMenu(QObject::tr("Open in Pane"));
    panes->setEnabled(severalPanes);
    // Titles count from 1 and indices from 0. With three panes and a tab in the one at index 1,
    // "Pane 1" and "Pane 3" can be chosen and "Pane 2" is disabled.
    for (qsizetype index = 0; index < workspace.groups().size(); ++index)
        addItem(panes, QObject::tr("Pane %1").arg(index + 1), index != groupIndex, document,
                [&workspace, index](EditorDocument &shown) { workspace.clone(shown.id(), index); });
    addItem(menu, QObject::tr("Move to Next Pane"), severalPanes, document, [&workspace](EditorDocument &shown) {
        // `moveActiveTab` works on the active tab, so without this selection a click on a
        // background tab would move a different document.
        workspace.select(shown);
        workspace.moveActiveTab(1);
    });
}

void addSaveItems(QMenu *menu, Workspace &workspace, EditorDocument &document)
{
    // A plug-in's buffer has no file to write back to, as File ▸ Save knows.
    const bool editable = !document.origin().isVirtual();
    addItem(menu, QObject::tr("Save"), editable, document, [&workspace](EditorDocument &shown) { workspace.saveInBackground(&shown); });
    // Stays enabled for a plug-in's buffer too, unlike Save, because it doesn't depend on an
    // existing file.
    addItem(menu, QObject::tr("Save As…"), true, document,
            [&workspace](EditorDocument &shown) { workspace.saveAs(&shown); });
}

void addFileItems(QMenu *menu, Workspace &workspace, EditorDocument &document)
{
    const bool hasFile = document.url().has_value();
    addItem(menu, QObject::tr("Copy Full Path"), hasFile, document, [](EditorDocument &shown) {
        QGuiApplication::clipboard()->clear();
        QGuiApplication::clipboard()->setText(shown.fullPath());
    });
    // The order of the test matters: `hasFile` guards the dereference of the optional URL, which
    // is empty for a document without a file.
    addItem(menu, QObject::tr("Reveal in Folder Tree"), hasFile && workspace.folders().canReveal(*document.url()), document,
            [&workspace](EditorDocument &shown) {
                // The URL is checked again because the enabled state dates from when the menu was
                // built and the document may have changed since.
                if (shown.url())
                    workspace.folders().reveal(*shown.url());
            });
    addItem(menu, QObject::tr("Show in File Manager"), hasFile, document, [](EditorDocument &shown) {
        if (shown.url())
            FileManager::showItem(*shown.url());
    });
}

} // namespace

// `groupIndex` is the pane whose tab was clicked. The menu is returned without being shown, and it
// belongs to `parent`; with a null parent the caller has to delete it.
QMenu *build(Workspace &workspace, EditorDocument &document, qsizetype groupIndex, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    menu->setObjectName(QStringLiteral("tabMenu"));
    menu->setToolTipsVisible(true);
    PluginContextMenuItems::add(*menu, workspace, PluginContextLocation::tab, Workspace::pluginContextTarget(document));
    addRenameItem(menu, workspace, document);
    menu->addSeparator();
    addBookmarkItem(menu, workspace, document);
    menu->addSeparator();
    addCloseItems(menu, workspace, document, groupIndex);
    menu->addSeparator();
    addPaneItems(menu, workspace, document, groupIndex);
    menu->addSeparator();
    addSaveItems(menu, workspace, document);
    menu->addSeparator();
    addFileItems(menu, workspace, document);
    return menu;
}

} // namespace TabContextMenu
