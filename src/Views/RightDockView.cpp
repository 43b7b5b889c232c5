/*
 * Keeps a switcher and a stack of pages in step with the workspace. A pick in the switcher is only
 * written to the workspace; the workspace's change signals then request refresh(), which rebuilds
 * the segments, works out the selection and brings up its page. Pages come from makers registered
 * per panel kind in a table shared by all docks, and are cached by panel id.
 */
#include "Views/RightDockView.h"

#include "Core/Plugins/PluginManager.h"
#include "Core/Workspace/Workspace.h"
#include "Views/Plugins/PluginPanelPage.h"
#include "Views/Sidebar/PanelSwitcher.h"
#include "Views/Sidebar/SidebarText.h"

#include <QFrame>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// A function-local static exists from its first use, so makers can be registered before any dock
// is built.
QHash<int, RightDockView::PageMaker> &pageMakers()
{
    static QHash<int, RightDockView::PageMaker> makers;
    return makers;
}

QString commandLineHelp(const QString &agentName)
{
    return agentName + RightDockView::tr(" — the real CLI, in a terminal here");
}

} // namespace

// A second maker for the same kind replaces the first; pages already made stay as they are.
void RightDockView::setPageMaker(SidebarPanel::Kind kind, PageMaker maker)
{
    pageMakers().insert(int(kind), std::move(maker));
}

RightDockView::RightDockView(Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_workspace(&workspace),
      m_switcher(new PanelSwitcher(this)),
      m_divider(SidebarText::divider(this)),
      m_pages(new QStackedWidget(this)),
      m_emptyState(SidebarText::emptyState(QStringLiteral("noDockPanel"), tr("No panel"), tr("A plugin can add one here."))),
      m_refresh(this, [this] { refresh(); })
{
    setObjectName(QStringLiteral("rightDockView"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Window);
    // The empty state sits in the stack but not in m_pagesByID, so dropping pages never removes
    // it.
    m_pages->addWidget(m_emptyState);

    auto *switcherRow = new QVBoxLayout;
    switcherRow->setContentsMargins(6, 6, 6, 6);
    switcherRow->addWidget(m_switcher);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addLayout(switcherRow);
    column->addWidget(m_divider);
    column->addWidget(m_pages, 1);

    connect(m_switcher, &PanelSwitcher::picked, this, [this](const SidebarPanel &panel) {
        if (m_workspace)
            m_workspace->setRightPanel(panel);
    });
    connect(&workspace, &Workspace::rightPanelChanged, this, [this] { m_refresh.request(); });
    // Plug-ins coming and going change what the dock offers.
    connect(&workspace, &Workspace::changed, this, [this] { m_refresh.request(); });
    // Called directly, so the dock has its segments and page as soon as it is constructed.
    refresh();
}

// A stored choice is returned without checking that it is still offered. The fallback to the first
// offered panel is worked out anew on each call.
std::optional<SidebarPanel> RightDockView::selection() const
{
    if (!m_workspace)
        return std::nullopt;
    if (m_workspace->rightPanel())
        return m_workspace->rightPanel();
    const QList<SidebarPanel> offered = m_workspace->rightDockPanels();
    return offered.isEmpty() ? std::nullopt : std::optional(offered.first());
}

// Matches by key among the plug-in panels on the right side; none means the plug-in no longer
// offers it, and symbol() and help() then give an empty string.
std::optional<PluginPanel> RightDockView::pluginPanel(const SidebarPanel &panel) const
{
    if (!m_workspace || panel.kind() != SidebarPanel::Kind::plugin)
        return std::nullopt;
    for (const PluginPanel &offered : m_workspace->plugins().panels(PanelSide::right))
        if (offered.id() == panel.pluginPanelKey())
            return offered;
    return std::nullopt;
}

QString RightDockView::symbol(const SidebarPanel &panel) const
{
    switch (panel.kind()) {
    case SidebarPanel::Kind::agent:
        return QStringLiteral("sparkles");
    case SidebarPanel::Kind::cli:
        return panel.commandLineAgent() == CommandLineAgent::codex ? QStringLiteral("chevron.left.forwardslash.chevron.right")
                                                                    : QStringLiteral("sparkle");
    default:
        break;
    }
    const std::optional<PluginPanel> plugin = pluginPanel(panel);
    return plugin ? PluginPanelPage::segment(*plugin).symbol : QString();
}

QString RightDockView::help(const SidebarPanel &panel) const
{
    switch (panel.kind()) {
    case SidebarPanel::Kind::agent:
        return tr("Claude — ask about the code you are looking at");
    case SidebarPanel::Kind::cli:
        return commandLineHelp(panel.commandLineAgent() == CommandLineAgent::codex ? QStringLiteral("Codex")
                                                                                    : QStringLiteral("Claude Code"));
    default:
        break;
    }
    const std::optional<PluginPanel> plugin = pluginPanel(panel);
    return plugin ? PluginPanelPage::segment(*plugin).help : QString();
}

QWidget *RightDockView::currentPage() const
{
    return m_pages->currentWidget();
}

QWidget *RightDockView::page(const std::optional<SidebarPanel> &panel)
{
    if (!panel || !m_workspace)
        return m_emptyState;
    const QString id = panel->id();
    if (QWidget *made = m_pagesByID.value(id))
        return made;
    // A kind without a maker yields an empty function, which must be tested before the call.
    const PageMaker maker = pageMakers().value(int(panel->kind()));
    QWidget *made = maker ? maker(*m_workspace, *panel) : nullptr;
    // The fallback is not cached, so a maker that is installed later, or that returns a page next
    // time, is asked again on the next refresh.
    if (!made)
        return m_emptyState;
    m_pages->addWidget(made);
    m_pagesByID.insert(id, made);
    return made;
}

void RightDockView::refresh()
{
    if (!m_workspace)
        return;
    const QList<SidebarPanel> offered = m_workspace->rightDockPanels();
    QList<PanelSwitcher::Segment> segments;
    for (const SidebarPanel &panel : offered)
        segments.append({panel, symbol(panel), help(panel)});
    m_switcher->setSegments(segments);
    // With a single panel there is nothing to switch, so the switcher and its divider are hidden.
    const bool switches = offered.size() >= 2;
    m_switcher->setVisible(switches);
    m_divider->setVisible(switches);
    const std::optional<SidebarPanel> shown = selection();
    m_switcher->setSelection(shown);
    // Comes before page(), so the page about to be shown is spared by its id and found in the
    // cache if it was already made.
    dropPluginPageOtherThan(shown);
    m_pages->setCurrentWidget(page(shown));
}

void RightDockView::dropPluginPageOtherThan(const std::optional<SidebarPanel> &shown)
{
    // The loop steps by hand because erase() already returns the next entry. With no panel shown,
    // every plug-in page goes; a dropped one is made afresh when chosen again.
    for (auto made = m_pagesByID.begin(); made != m_pagesByID.end();) {
        const bool plugin = made.key().startsWith(SidebarPanel::plugin(QString()).id());
        if (plugin && (!shown || made.key() != shown->id())) {
            m_pages->removeWidget(made.value());
            // removeWidget() only takes the page out of the stack without deleting it. Deletion
            // waits for the event loop, in case the page's own code is still running.
            made.value()->deleteLater();
            made = m_pagesByID.erase(made);
        } else {
            ++made;
        }
    }
}
