#include "App/EditorWindowView.h"

#include "App/HalvenorApp.h"
#include "App/MainCommands.h"
#include "App/MessageBoxAlertPresenter.h"
#include "Core/Agent/AgentProfileStore.h"
#include "Core/Agent/ClaudeCodeIntegration.h"
#include "Core/Plugins/PluginManager.h"
#include "Core/Proxy/ProxySupervisor.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Updates/AppUpdateChecker.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Platform/Icons.h"
#include "Views/ContentView.h"
#include "Views/EditorArea/EditorAreaView.h"
#include "Views/FileDialogPanelPresenter.h"
#include "Views/FirstPaint.h"
#include "Views/Toolbar/EditorToolbar.h"
#include "Views/WindowAttachment.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>

namespace {

// A window that cannot paint (minimised, on no screen) holds the others back no longer.
constexpr int openRestoredWindowsLatestMs = 1000;
// How far each new window steps from the newest open one.
constexpr int cascadeStep = 28;

// A window that will restore the last run's session starts reading its files while the
// window is still being built.
std::shared_ptr<Workspace> readingItsSession(HalvenorApp &app, std::shared_ptr<Workspace> workspace)
{
    if (workspace->wasRestoredFromLastSession || app.delegate().willPrepare())
        workspace->beginSessionReads();
    return workspace;
}

} // namespace

EditorWindowView::EditorWindowView(HalvenorApp &app, QWidget *parent)
    : QMainWindow(parent),
      m_app(app),
      m_workspace(readingItsSession(app, app.windows().makeWorkspace())),
      m_alerts(std::make_unique<MessageBoxAlertPresenter>(this)),
      m_filePanels(std::make_unique<FileDialogPanelPresenter>(this)),
      m_content(new ContentView(*m_workspace, this))
{
    setAttribute(Qt::WA_DeleteOnClose);
    // Questions and file panels of this window come up over it.
    m_workspace->setAlertPresenter(m_alerts.get());
    m_workspace->setFilePanelPresenter(m_filePanels.get());
    setCentralWidget(m_content);
    EditorToolbar::install(*this, *m_workspace);
    resize(1100, 760);
    cascadeFromOpenWindows();
    new MainCommands(app, *this);
    // After the default size, so that a saved frame wins.
    new WindowAttachment(*this, *m_workspace, app.windows());
    // Until the editor takes the keyboard, the window holds it: otherwise showing the window
    // hands it to the first widget that accepts it, and what a person types at once is lost.
    setFocus(Qt::OtherFocusReason);
}

EditorWindowView::~EditorWindowView()
{
    m_workspace->setAlertPresenter(nullptr);
    m_workspace->setFilePanelPresenter(nullptr);
}

void EditorWindowView::cascadeFromOpenWindows()
{
    // A new window placed exactly over another hides it, and the person may not even see that
    // a window opened; each one steps down and right from the newest, back to the corner at
    // the screen's edge.
    const EditorWindowView *newest = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets())
        if (auto *editor = qobject_cast<EditorWindowView *>(window); editor && editor != this && editor->isVisible())
            newest = editor;
    if (!newest)
        return;
    const QRect available = newest->screen()->availableGeometry();
    QPoint place = newest->pos() + QPoint(cascadeStep, cascadeStep);
    if (!available.contains(QRect(place, size())))
        place = available.topLeft();
    move(place);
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
    if (!m_app.delegate().beginPreparing(m_workspace, m_app.openWindowAction()))
        m_app.windows().prepareWindow(*m_workspace);
    else
        runApplicationStartUp();
    loadPluginsAfterFirstPaint();
    takeKeyboardInEditor();
    deliverEarlyKeys();
}

void EditorWindowView::loadPluginsAfterFirstPaint()
{
    // A turn later than the paint itself, so that whatever else waits for that paint (the
    // start-up probe, the last run's other windows) is not held up by the plug-ins' scripts.
    FirstPaint::watch(
        *this,
        [this] {
            QTimer::singleShot(0, this, [this] {
                m_workspace->plugins().start();
                m_workspace->openPreviewsOfLoadedPlugins();
                m_hasLoadedPlugins = true;
            });
        },
        {}, openRestoredWindowsLatestMs);
}

void EditorWindowView::takeKeyboardInEditor()
{
    // The panes would place the prepared document's editor on a later turn, and give it the
    // keyboard on the turn after: keys that arrive meanwhile, and a shortcut typed after
    // them (Ctrl+S once the title names the file), would overtake the keys held here.
    if (auto *area = qobject_cast<EditorAreaView *>(m_content->editorArea()))
        area->refreshNow();
    m_workspace->focusEditor();
}

void EditorWindowView::keyPressEvent(QKeyEvent *event)
{
    // A person types as soon as the window shows; until the editor has the keyboard (the
    // window is still preparing, or the widget that had it went away) the keys land here.
    // They belong to the editor, not to nobody.
    QWidget *focus = focusWidget();
    if ((focus && focus != this) || event->text().isEmpty()) {
        QMainWindow::keyPressEvent(event);
        return;
    }
    m_earlyKeys.push_back(std::unique_ptr<QKeyEvent>(static_cast<QKeyEvent *>(event->clone())));
    if (m_hasPrepared && m_earlyKeys.size() == 1)
        deliverEarlyKeys();
}

void EditorWindowView::deliverEarlyKeys()
{
    m_hasPrepared = true;
    if (m_earlyKeys.empty())
        return;
    takeKeyboardInEditor();
    QWidget *editor = focusWidget();
    if (!editor || editor == this) {
        // The active pane shows no editor (the welcome screen, a preview): one may come in a
        // moment (New File); a window still without one after a second had nothing to type
        // into.
        if (++m_earlyKeyAttempts < 100)
            QTimer::singleShot(10, this, &EditorWindowView::deliverEarlyKeys);
        else {
            m_earlyKeys.clear();
            m_earlyKeyAttempts = 0;
        }
        return;
    }
    m_earlyKeyAttempts = 0;
    std::vector<std::unique_ptr<QKeyEvent>> keys = std::move(m_earlyKeys);
    m_earlyKeys.clear();
    for (const std::unique_ptr<QKeyEvent> &key : keys)
        QCoreApplication::sendEvent(editor, key.get());
}

void EditorWindowView::runApplicationStartUp()
{
    WorkspaceRegistry &registry = m_app.windows();
    AppDelegate &delegate = m_app.delegate();
    AppSettings &settings = AppSettings::shared();
    // A launch that opens files shows no welcome screen.
    registry.showsWelcomeAtLaunch =
        settings.showWelcomeOnLaunch() && !delegate.didOpenLaunchURLs() && delegate.pendingOpenURLs().isEmpty();
    // The last run's other windows open once this one shows its text, so that their restores
    // do not hold up its first paint; a turn later still, so that whatever else waits for that
    // paint (the start-up probe) comes first.
    FirstPaint::watch(
        *this,
        [&registry, open = m_app.openWindowAction()] {
            QTimer::singleShot(0, &registry, [&registry, open] { registry.openRestoredWindows(open); });
        },
        {}, openRestoredWindowsLatestMs);
    m_workspace->restoreSession();
    delegate.finishPreparing();
    // Restored documents are shown, not covered: only a window that came back empty welcomes.
    if (m_workspace->documents().isEmpty() && !registry.showsWelcomeAtLaunch) {
        m_workspace->newDocument(std::nullopt);
    } else if (m_workspace->documents().isEmpty()) {
        m_workspace->setLayout(SplitLayout::single);
        if (!m_workspace->isShowingWelcome())
            m_workspace->setShowingWelcome(true);
    }

    settings.applyAppearance();
    m_workspace->startAgentIfSetTo();
    ClaudeCodeIntegration::migrateScript(ClaudeCodeIntegration::defaultFolder());
    AgentProfileStore::shared().refreshIfStale();
    AppUpdateChecker &updates = AppUpdateChecker::shared();
    updates.restoreCachedRelease();
    updates.refreshIfStale(false);
    updates.checkPeriodically();
    ProxySupervisor::shared().activate(
        [snapshot = AppSettings::shared().proxySettingsSnapshot()] { return snapshot->get(); });
    // Looked up in the icon themes, which takes a while: the window shows its text first. A
    // turn queued now would still come before that paint.
    FirstPaint::watch(
        *this, [] { QApplication::setWindowIcon(Icons::applicationIcon()); }, {}, openRestoredWindowsLatestMs);
}
