/*
 * Puts the sidebar together: a vault entry, a switcher and a stack of pages of which one shows.
 * The workspace holds the chosen panel; a pick in the switcher is only written there, and the page
 * changes once the workspace signals back. From there panelChanged() corrects a panel the simple
 * sidebar does not offer, and refresh() brings switcher and stack in line with the result. The
 * built-in pages are made once and kept, while a plug-in's page is made on demand and dropped when
 * another panel is shown.
 */
#include "Views/Sidebar/SidebarView.h"

#include "Core/Find/FindState.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Plugins/PanelSide.h"
#include "Platform/CommandRegistry.h"
#include "Platform/Icons.h"
#include "Views/Plugins/PluginPanelPage.h"
#include "Views/Plugins/PluginPanelView.h"
#include "Views/Sidebar/BookmarksPanelView.h"
#include "Views/Sidebar/DocumentsPanelView.h"
#include "Views/Sidebar/FolderPanelView.h"
#include "Views/Sidebar/QuickLookPreviewController.h"
#include "Views/Sidebar/SearchResultsPanelView.h"
#include "Views/Sidebar/SidebarText.h"
#include "Views/Sidebar/SymbolsPanelView.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

// The quick look controller has to be initialised before the folder panel, which receives it by
// reference. The pages are created without a parent; adding them to the stack gives them one. The
// last panel starts as the workspace's current one, so the first change is compared with what was
// really chosen before.
SidebarView::SidebarView(Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_workspace(&workspace),
      m_quickLook(new QuickLookPreviewController(this)),
      m_switcher(new PanelSwitcher(this)),
      m_pages(new QStackedWidget(this)),
      m_folder(new FolderPanelView(workspace, *m_quickLook)),
      m_documents(new DocumentsPanelView(workspace)),
      m_symbols(new SymbolsPanelView(workspace.symbols())),
      m_results(new SearchResultsPanelView(workspace, workspace.findInFiles(), workspace.folders())),
      m_bookmarks(new BookmarksPanelView(workspace)),
      m_refresh(this, [this] { refresh(); }),
      m_lastPanel(workspace.sidebarPanel())
{
    setObjectName(QStringLiteral("sidebarView"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce it.
    for (QWidget *panel : {static_cast<QWidget *>(m_folder), static_cast<QWidget *>(m_documents),
                           static_cast<QWidget *>(m_symbols), m_results, static_cast<QWidget *>(m_bookmarks)})
        m_pages->addWidget(panel);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Has to come before the first refresh(), which shows or hides the entry through the member
    // set in there.
    column->addWidget(makeVaultEntry());
    auto *switcherRow = new QVBoxLayout;
    switcherRow->setContentsMargins(6, 6, 6, 6);
    switcherRow->addWidget(m_switcher);
    column->addLayout(switcherRow);
    column->addWidget(SidebarText::divider());
    column->addWidget(m_pages, 1);

    connect(m_switcher, &PanelSwitcher::picked, this, [this](const SidebarPanel &panel) {
        if (m_workspace)
            m_workspace->setSidebarPanel(panel);
    });
    connect(&workspace, &Workspace::sidebarPanelChanged, this, &SidebarView::panelChanged);
    // Plug-ins coming and going change the segments offered.
    connect(&workspace, &Workspace::changed, this, [this] { m_refresh.request(); });
    // The setting also decides the segments and the vault entry, so refresh() runs even when the
    // selection can stay as it is.
    connect(&AppSettings::shared(), &AppSettings::simpleSidebarChanged, this, [this] {
        normalizeSelection();
        refresh();
    });
    normalizeSelection();
    refresh();
}

SidebarView::~SidebarView() = default;

QWidget *SidebarView::makeVaultEntry()
{
    m_vaultEntry = new QWidget(this);
    m_vaultEntry->setObjectName(QStringLiteral("sidebarVaultEntry"));
    auto *rows = new QVBoxLayout(m_vaultEntry);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    auto *button = new QPushButton(Icons::icon(QStringLiteral("lock.shield")), tr("Vault"), m_vaultEntry);
    button->setFlat(true);
    // As the sidebar's other buttons: the keyboard reaches the vault through File ▸ Vault….
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(QStringLiteral("QPushButton { text-align: left; padding: 10px; border: none; }"));
    // File ▸ Vault…'s command, so that both are one action.
    connect(button, &QPushButton::clicked, this, [this] {
        // Looked up at each click, so the button does not depend on the command being registered
        // when the sidebar is built. A command that is not found, or a workspace that is gone,
        // makes the click do nothing.
        const Command *command = CommandRegistry::shared().find(QStringLiteral("file.vault"));
        if (command && m_workspace)
            command->perform(m_workspace.data());
    });
    rows->addWidget(button);
    rows->addWidget(SidebarText::divider(m_vaultEntry));
    return m_vaultEntry;
}

// The order of these lists is the order of the segments in the switcher.
QList<SidebarPanel> SidebarView::visibleBuiltIns(bool simple)
{
    if (simple)
        return {SidebarPanel::files(), SidebarPanel::documents(), SidebarPanel::results()};
    return {SidebarPanel::files(), SidebarPanel::documents(), SidebarPanel::bookmarks(), SidebarPanel::symbols(),
            SidebarPanel::results()};
}

// The full sidebar takes the stored panel as it is, a plug-in's included. The simple one falls
// back to files for whatever it does not list: stored bookmarks become files, stored results stay
// results.
SidebarPanel SidebarView::effectivePanel(const SidebarPanel &stored, bool simple)
{
    if (!simple || visibleBuiltIns(true).contains(stored))
        return stored;
    return SidebarPanel::files();
}

SidebarPanel SidebarView::effectivePanel() const
{
    // Documents stands in once the workspace is gone; it is offered by both sidebars, so it passes
    // through unchanged.
    return effectivePanel(m_workspace ? m_workspace->sidebarPanel() : SidebarPanel::documents(),
                          AppSettings::shared().simpleSidebar());
}

PanelSwitcher::Segment SidebarView::builtInSegment(const SidebarPanel &panel)
{
    switch (panel.kind()) {
    case SidebarPanel::Kind::files:
        return {panel, QStringLiteral("folder"), tr("Folder")};
    case SidebarPanel::Kind::documents:
        return {panel, QStringLiteral("doc.on.doc"), tr("Open Files")};
    case SidebarPanel::Kind::bookmarks:
        return {panel, QStringLiteral("bookmark"), tr("Bookmarks")};
    case SidebarPanel::Kind::symbols:
        return {panel, QStringLiteral("list.bullet.indent"), tr("Function List")};
    case SidebarPanel::Kind::results:
        return {panel, QStringLiteral("magnifyingglass"), tr("Search Results")};
    // refresh() passes only panels from visibleBuiltIns(), which the cases above cover; other
    // kinds get a segment without symbol or title.
    default:
        return {panel, QString(), QString()};
    }
}

// Writes the effective panel back to the workspace, so that the stored choice and the page shown
// agree. It writes only on a difference: an effective panel maps to itself, so a change signal
// caused by this call finds nothing more to correct and the round ends.
void SidebarView::normalizeSelection()
{
    if (!m_workspace)
        return;
    const SidebarPanel shown = effectivePanel();
    if (m_workspace->sidebarPanel() != shown)
        m_workspace->setSidebarPanel(shown);
}

void SidebarView::panelChanged()
{
    if (!m_workspace)
        return;
    const SidebarPanel previous = m_lastPanel;
    const SidebarPanel chosen = m_workspace->sidebarPanel();
    // Recorded before normalizeSelection(), which may set another panel and so lead back into this
    // method. Say bookmarks is chosen in the simple sidebar: the inner call then sees bookmarks as
    // previous and records files. Recording only afterwards would put bookmarks back over it.
    m_lastPanel = chosen;
    normalizeSelection();
    showFindInFilesFor(previous, chosen);
    refresh();
}

// Opens the search form when the results panel is entered from another one, but not when results
// is merely signalled again. The workspace is used without a check here; panelChanged() has made
// sure of it.
void SidebarView::showFindInFilesFor(const SidebarPanel &previous, const SidebarPanel &chosen)
{
    if (chosen != SidebarPanel::results() || previous == SidebarPanel::results())
        return;
    const FindState &find = m_workspace->find();
    // A search in files that is already open is left as it stands.
    if (find.isVisible() && find.scope() == SearchScope::inFiles)
        return;
    m_workspace->showFindInFiles(std::nullopt);
}

// Rebuilds the switcher and picks the page from the current settings and workspace. It can run at
// any time and repeatedly: built-in pages are reused, and so is a plug-in's page as long as its
// key stays the same, which matters because each change of the workspace asks for a refresh.
void SidebarView::refresh()
{
    QList<PanelSwitcher::Segment> segments;
    const bool simple = AppSettings::shared().simpleSidebar();
    m_vaultEntry->setVisible(!simple);
    for (const SidebarPanel &panel : visibleBuiltIns(simple))
        segments.append(builtInSegment(panel));
    // The simple sidebar offers no plug-in panels; effectivePanel() matches this by turning a
    // stored one into files.
    if (!simple && m_workspace)
        segments.append(PluginPanelPage::segments(*m_workspace, PanelSide::left));
    m_switcher->setSegments(segments);
    const SidebarPanel shown = effectivePanel();
    m_switcher->setSelection(shown);
    // A plug-in's page lives while it is shown: chosen again, it starts afresh.
    if (shown.kind() != SidebarPanel::Kind::plugin)
        dropPluginPage();
    // page() may create a plug-in's page and adds it to the stack first, as the stack can only
    // show a widget it already holds.
    m_pages->setCurrentWidget(page(shown));
}

QWidget *SidebarView::page(const SidebarPanel &panel)
{
    switch (panel.kind()) {
    case SidebarPanel::Kind::files:
        return m_folder;
    case SidebarPanel::Kind::bookmarks:
        return m_bookmarks;
    case SidebarPanel::Kind::symbols:
        return m_symbols;
    case SidebarPanel::Kind::results:
        return m_results;
    case SidebarPanel::Kind::plugin:
        return pluginPage(panel.pluginPanelKey());
    // Kinds without a page of their own in this stack show the documents. They are listed instead
    // of left to a default so that a compiler can warn when a new kind is not handled.
    case SidebarPanel::Kind::documents:
    case SidebarPanel::Kind::agent:
    case SidebarPanel::Kind::cli:
        break;
    }
    return m_documents;
}

// Holds at most one plug-in page. The same key gets the existing page back with its state; another
// key drops it and makes a new one. Without a workspace no page can be made, so the documents page
// is returned in its place.
QWidget *SidebarView::pluginPage(const QString &key)
{
    if (m_pluginPage && m_pluginPage->panelID() == key)
        return m_pluginPage;
    dropPluginPage();
    if (!m_workspace)
        return m_documents;
    m_pluginPage = PluginPanelPage::make(*m_workspace, key);
    m_pages->addWidget(m_pluginPage);
    return m_pluginPage;
}

void SidebarView::dropPluginPage()
{
    if (!m_pluginPage)
        return;
    // The stack only lets go of the page here; it does not delete it.
    m_pages->removeWidget(m_pluginPage);
    // The member is cleared at once so that a dropped page is never handed out again. Deletion
    // waits for the event loop, since the page may itself be the source of the event being
    // handled.
    std::exchange(m_pluginPage, nullptr)->deleteLater();
}

QWidget *SidebarView::currentPage() const
{
    // This may be a plug-in's page, which is deleted after a switch to another panel, so callers
    // should not hold on to the pointer.
    return m_pages->currentWidget();
}
