#pragma once

#include "Core/Window/SidebarPanel.h"
#include "Platform/NextTurn.h"
#include "Views/Sidebar/PanelSwitcher.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QWidget>

class BookmarksPanelView;
class DocumentsPanelView;
class FolderPanelView;
class PluginPanelView;
class QStackedWidget;
class QuickLookPreviewController;
class SymbolsPanelView;
class Workspace;

// The panel column on the leading side of an editor window: a segmented switcher over the
// sidebar's panels and the chosen panel below it. The choice lives in the window's
// `Workspace::sidebarPanel`; the simple sidebar preference trims the switcher to three panels.
// The view shows what those say and writes back only the user's pick (and the folder panel
// in place of a panel the simple sidebar does not offer).
class SidebarView : public QWidget {
    Q_OBJECT

public:
    explicit SidebarView(Workspace &workspace, QWidget *parent = nullptr);
    ~SidebarView() override;

    // The built-in panels the switcher offers: three while the sidebar is simple.
    static QList<SidebarPanel> visibleBuiltIns(bool simple);
    // The panel shown for the stored choice: the choice itself, except that a simple sidebar
    // shows the folder panel for any panel it does not offer.
    static SidebarPanel effectivePanel(const SidebarPanel &stored, bool simple);
    // The switcher's segment of a built-in panel.
    static PanelSwitcher::Segment builtInSegment(const SidebarPanel &panel);

    SidebarPanel effectivePanel() const;
    // Stores the shown panel as the choice when the two differ.
    void normalizeSelection();

    PanelSwitcher *switcher() const { return m_switcher; }
    // "Vault", above the switcher while the sidebar is not simple.
    QWidget *vaultEntry() const { return m_vaultEntry; }
    // The page shown now.
    QWidget *currentPage() const;
    FolderPanelView *folderPanel() const { return m_folder; }
    DocumentsPanelView *documentsPanel() const { return m_documents; }
    SymbolsPanelView *symbolsPanel() const { return m_symbols; }
    QWidget *resultsPanel() const { return m_results; }
    BookmarksPanelView *bookmarksPanel() const { return m_bookmarks; }
    // The plug-in panel shown; none while another panel is.
    PluginPanelView *pluginPanel() const { return m_pluginPage; }
    QuickLookPreviewController &quickLook() const { return *m_quickLook; }

private:
    void panelChanged();
    void refresh();
    // Opens find in files when the results panel is chosen while find does not show it.
    void showFindInFilesFor(const SidebarPanel &previous, const SidebarPanel &chosen);
    QWidget *page(const SidebarPanel &panel);
    // The page of a plug-in's panel, made afresh for another panel key.
    QWidget *pluginPage(const QString &key);
    void dropPluginPage();

    QWidget *makeVaultEntry();

    QPointer<Workspace> m_workspace;
    QuickLookPreviewController *m_quickLook;
    QWidget *m_vaultEntry = nullptr;
    PanelSwitcher *m_switcher;
    QStackedWidget *m_pages;
    FolderPanelView *m_folder;
    DocumentsPanelView *m_documents;
    SymbolsPanelView *m_symbols;
    QWidget *m_results;
    BookmarksPanelView *m_bookmarks;
    PluginPanelView *m_pluginPage = nullptr;
    NextTurn m_refresh;
    // The choice before the last change, for the reaction to the next one.
    SidebarPanel m_lastPanel;
};
