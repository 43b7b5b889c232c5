#include "App/EditorWindowView.h"

#include "App/HalvenorApp.h"
#include "App/MessageBoxAlertPresenter.h"
#include "Core/Agent/AgentAutostart.h"
#include "Core/Agent/AgentProfileStore.h"
#include "Core/Agent/ClaudeCodeIntegration.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Proxy/ProxySupervisor.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Editor/DocumentPrinter.h"
#include "Views/ContentView.h"
#include "Views/FileDialogPanelPresenter.h"
#include "Views/GoToLineSheet.h"
#include "Views/WindowAttachment.h"

#include <QAction>
#include <QMenuBar>
#include <QTimer>

EditorWindowView::EditorWindowView(HalvenorApp &app, QWidget *parent)
    : QMainWindow(parent),
      m_app(app),
      m_workspace(app.windows().makeWorkspace()),
      m_alerts(std::make_unique<MessageBoxAlertPresenter>(this)),
      m_filePanels(std::make_unique<FileDialogPanelPresenter>(this)),
      m_content(new ContentView(*m_workspace, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Questions and file panels of this window come up over it.
    m_workspace->setAlertPresenter(m_alerts.get());
    m_workspace->setFilePanelPresenter(m_filePanels.get());
    setCentralWidget(m_content);
    resize(1100, 760);
    buildMenus();
    // After the default size, so that a saved frame wins.
    new WindowAttachment(*this, *m_workspace, app.windows());
}

EditorWindowView::~EditorWindowView()
{
    m_workspace->setAlertPresenter(nullptr);
    m_workspace->setFilePanelPresenter(nullptr);
}

void EditorWindowView::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_hasAppeared)
        return;
    m_hasAppeared = true;
    // On the next turn: windows that the start-up opens appear after this one has prepared.
    QTimer::singleShot(0, this, &EditorWindowView::prepare);
}

void EditorWindowView::prepare()
{
    if (!m_app.delegate().beginPreparing(m_workspace, m_app.openWindowAction())) {
        m_app.windows().prepareWindow(*m_workspace);
        return;
    }
    runApplicationStartUp();
}

void EditorWindowView::runApplicationStartUp()
{
    WorkspaceRegistry &registry = m_app.windows();
    AppDelegate &delegate = m_app.delegate();
    AppSettings &settings = AppSettings::shared();
    // A launch that opens files shows no welcome screen.
    registry.showsWelcomeAtLaunch =
        settings.showWelcomeOnLaunch() && !delegate.didOpenLaunchURLs() && delegate.pendingOpenURLs().isEmpty();
    registry.openRestoredWindows(m_app.openWindowAction());
    m_workspace->restoreSession();
    delegate.finishPreparing();
    if (m_workspace->documents().isEmpty()) {
        if (registry.showsWelcomeAtLaunch)
            m_workspace->setLayout(SplitLayout::single);
        else
            m_workspace->newDocument(std::nullopt);
    }
    if (registry.showsWelcomeAtLaunch && !m_workspace->isShowingWelcome())
        m_workspace->setShowingWelcome(true);

    m_workspace->plugins().reload();
    settings.applyAppearance();
    AgentAutostart::startIfSetTo(*m_workspace);
    ClaudeCodeIntegration::refreshOutdatedHookScript();
    AgentProfileStore::refreshIfStale();
    AppUpdateChecker::offerCachedRelease();
    AppUpdateChecker::refreshIfStale(false);
    AppUpdateChecker::checkPeriodically();
    ProxySupervisor::shared().activate([] { return AppSettings::shared().proxySupervisorSettings(); });
}

void EditorWindowView::buildMenus()
{
    // The menu bar proper comes with its own commands; these are the window's own.
    QMenu *file = menuBar()->addMenu(tr("&File"));
    QAction *newWindow = file->addAction(tr("New &Window"), &m_app, [this] { m_app.openEditorWindow(); });
    newWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    QAction *save = file->addAction(tr("&Save"), this, [this] {
        if (EditorDocument *document = m_workspace->activeDocument())
            m_workspace->save(document);
    });
    save->setShortcut(QKeySequence::Save);
    QAction *print = file->addAction(tr("&Print…"), this, [this] {
        if (EditorDocument *document = m_workspace->activeDocument())
            DocumentPrinter::showPrintDialog(*document, this);
    });
    print->setShortcut(QKeySequence::Print);
    file->addSeparator();
    QAction *closeWindow = file->addAction(tr("Close Window"), this, &QWidget::close);
    closeWindow->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_W));
    QAction *quit = file->addAction(tr("&Quit Halvenor"), &m_app, [this] { m_app.quit(); });
    quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);

    QMenu *search = menuBar()->addMenu(tr("&Search"));
    QAction *goToLine = search->addAction(tr("Go to Line…"), this, [this] { GoToLineSheet::present(*m_workspace); });
    goToLine->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
}
