#include "Views/ContentView.h"

#include "Core/Find/FindState.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/Workspace.h"
#include "Views/EditorArea/EditorAreaView.h"
#include "Views/Find/FindDialog.h"
#include "Views/Find/FindDialogPresenter.h"
#include "Views/PanelResizeHandle.h"
#include "Views/Plugins/PluginLoadNoticeView.h"
#include "Views/RightDockView.h"
#include "Views/SidePanelResizeHandle.h"
#include "Views/Sidebar/SidebarView.h"
#include "Views/StatusBar/StatusBarView.h"
#include "Views/Terminal/TerminalPanelView.h"
#include "Views/TextPromptDialog.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

QWidget *placeholder(const QString &name, QWidget *parent)
{
    auto *panel = new QWidget(parent);
    panel->setObjectName(name);
    return panel;
}

QBoxLayout *bareLayout(QBoxLayout::Direction direction)
{
    auto *layout = new QBoxLayout(direction);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return layout;
}

int rounded(double points)
{
    return static_cast<int>(std::lround(points));
}

} // namespace

ContentView::ContentView(Workspace &workspace, QWidget *parent)
    : QWidget(parent),
      m_workspace(&workspace),
      m_prompts(std::make_unique<TextPromptDialog>(this)),
      m_sidebar(makeSidebar()),
      m_editorArea(new EditorAreaView(workspace, this)),
      m_rightDock(makeRightDock()),
      m_terminal(makeTerminalPanel()),
      m_statusDivider(placeholder(QStringLiteral("statusDivider"), this)),
      m_statusBar(new StatusBarView(workspace, this)),
      m_pluginLoadNotice(new PluginLoadNoticeView(workspace.plugins().loadNotice(), this)),
      m_relayout(this, [this] { relayout(); })
{
    setMinimumSize(smallestSize);
    // The folder tree asks its own questions once it is made; until then the window does.
    workspace.setTextPromptPresenter(m_prompts.get());
    // Shows the floating find dialog while the find is visible and the preference wants it.
    new FindDialogPresenter(workspace, *this);
    m_statusDivider->setFixedHeight(1);
    m_statusDivider->setBackgroundRole(QPalette::Mid);
    m_statusDivider->setAutoFillBackground(true);

    const auto request = [this] { m_relayout.request(); };
    connect(&workspace.chrome(), &WindowChrome::changed, this, request);
    AppSettings &settings = AppSettings::shared();
    connect(&settings, &AppSettings::terminalBetweenSidePanelsChanged, this, request);
    connect(&settings, &AppSettings::showStatusBarChanged, this, request);
    // The notice takes its height from the panels below it.
    connect(&workspace.plugins().loadNotice(), &PluginLoadNotice::changed, this, request);
    connect(&settings, &AppSettings::useFindDialogChanged, this, [this](bool useDialog) {
        if (!useDialog)
            showInFilesResultsInSidebar();
    });
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        // Coming back from another program: files may have changed meanwhile.
        if (state == Qt::ApplicationActive && m_workspace)
            m_workspace->checkForExternalChanges();
    });
    relayout();
}

ContentView::~ContentView()
{
    // A folder tree that was made takes its questions away as it goes.
    if (m_workspace && !m_sidebarView)
        m_workspace->setTextPromptPresenter(nullptr);
}

QWidget *ContentView::makeSidePanel(const QString &name, QWidget *&panel, QWidget *view, PanelResizeHandle::Edge edge,
                                    SidePanelResizeHandle::Range range, std::function<double()> width,
                                    std::function<void(double)> setWidth)
{
    auto *column = placeholder(name + QStringLiteral("Column"), this);
    panel = view;
    panel->setParent(column);
    panel->setObjectName(name);
    auto *handle = new SidePanelResizeHandle(edge, range, std::move(width), std::move(setWidth), column);
    handle->setAutoFillBackground(true);
    // The handle lies on the panel's inner edge.
    QBoxLayout *row = bareLayout(QBoxLayout::LeftToRight);
    if (edge == PanelResizeHandle::Edge::leading)
        row->addWidget(handle);
    row->addWidget(panel);
    if (edge == PanelResizeHandle::Edge::trailing)
        row->addWidget(handle);
    column->setLayout(row);
    return column;
}

QWidget *ContentView::makeSidebar()
{
    // The sidebar's panels (folder tree, documents, symbols, bookmarks, results and the icons
    // of all of them) take a good part of a window's start; most windows start without the
    // sidebar, so they are made when it first shows.
    QWidget *holder = placeholder(QStringLiteral("sidebar"), this);
    holder->setLayout(bareLayout(QBoxLayout::TopToBottom));
    WindowChrome &chrome = m_workspace->chrome();
    return makeSidePanel(QStringLiteral("sidebar"), m_sidebarPanel, holder, PanelResizeHandle::Edge::trailing,
                         SidePanelResizeHandle::sidebarRange, [&chrome] { return chrome.sidebarWidth(); },
                         [&chrome](double width) { chrome.setSidebarWidth(width); });
}

void ContentView::makeSidebarViewOnce()
{
    if (m_sidebarView || !m_workspace)
        return;
    m_sidebarView = new SidebarView(*m_workspace, m_sidebarPanel);
    m_sidebarPanel->layout()->addWidget(m_sidebarView);
}

QWidget *ContentView::makeRightDock()
{
    WindowChrome &chrome = m_workspace->chrome();
    return makeSidePanel(QStringLiteral("rightDock"), m_rightDockPanel, new RightDockView(*m_workspace),
                         PanelResizeHandle::Edge::leading,
                         SidePanelResizeHandle::rightDockRange, [&chrome] { return chrome.rightDockWidth(); },
                         [&chrome](double width) { chrome.setRightDockWidth(width); });
}

QWidget *ContentView::makeTerminalPanel()
{
    return new TerminalPanelView(*m_workspace, [this] { return double(terminalColumnHeight()); }, this);
}

void ContentView::showInFilesResultsInSidebar()
{
    // The dialog was showing a search of the folders: its results move to the sidebar.
    if (!m_workspace || !m_workspace->find().isVisible() || m_workspace->find().scope() != SearchScope::inFiles)
        return;
    m_workspace->setSidebarPanel(SidebarPanel::results());
    m_workspace->chrome().setShowSidebar(true);
}

void ContentView::relayout()
{
    if (!m_workspace)
        return;
    // Layouts only arrange; the widgets stay, and so do the views inside them.
    delete layout();
    const WindowChrome &chrome = m_workspace->chrome();
    const AppSettings &settings = AppSettings::shared();
    const bool collapsed = chrome.isFullHeight();

    QBoxLayout *sides = bareLayout(QBoxLayout::LeftToRight);
    QBoxLayout *column = bareLayout(QBoxLayout::TopToBottom);
    if (settings.terminalBetweenSidePanels()) {
        column->addWidget(m_editorArea, 1);
        column->addWidget(m_terminal, collapsed ? 1 : 0);
        sides->addWidget(m_sidebar);
        sides->addLayout(column, 1);
        sides->addWidget(m_rightDock);
    } else {
        sides->addWidget(m_sidebar);
        sides->addWidget(m_editorArea, 1);
        sides->addWidget(m_rightDock);
        // Hidden above a maximised terminal, the row must not keep its share of the height.
        column->addLayout(sides, collapsed ? 0 : 1);
        column->addWidget(m_terminal, collapsed ? 1 : 0);
    }
    const bool aboveShown = !collapsed;
    const bool sidesAbove = !settings.terminalBetweenSidePanels();
    m_editorArea->setVisible(aboveShown);
    const bool showsSidebar = chrome.showSidebar() && (aboveShown || !sidesAbove);
    if (showsSidebar)
        makeSidebarViewOnce();
    m_sidebar->setVisible(showsSidebar);
    m_rightDock->setVisible(chrome.showRightDock() && (aboveShown || !sidesAbove));
    m_terminal->setVisible(chrome.showTerminal());
    m_statusDivider->setVisible(settings.showStatusBar());
    m_statusBar->setVisible(settings.showStatusBar());

    QBoxLayout *root = bareLayout(QBoxLayout::TopToBottom);
    root->addWidget(m_pluginLoadNotice);
    root->addLayout(settings.terminalBetweenSidePanels() ? sides : column, 1);
    root->addWidget(m_statusDivider);
    root->addWidget(m_statusBar);
    setLayout(root);
    applySizes();
    // A layout set on a shown widget waits for a request that never comes; place it now.
    root->activate();
}

int ContentView::terminalColumnHeight() const
{
    const int status = m_statusBar->isVisible() ? statusBarHeight + 1 : 0;
    const int notice = m_pluginLoadNotice->isHidden() ? 0 : m_pluginLoadNotice->sizeHint().height();
    return std::max(0, height() - status - notice);
}

void ContentView::applySizes()
{
    if (!m_workspace)
        return;
    const WindowChrome &chrome = m_workspace->chrome();
    m_sidebarPanel->setFixedWidth(rounded(chrome.sidebarWidth()));
    m_rightDockPanel->setFixedWidth(rounded(chrome.rightDockWidth()));
    if (chrome.isFullHeight()) {
        m_terminal->setMinimumHeight(0);
        m_terminal->setMaximumHeight(QWIDGETSIZE_MAX);
    } else {
        m_terminal->setFixedHeight(static_cast<TerminalPanelView *>(m_terminal)->panelHeight());
    }
}

void ContentView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applySizes();
}
