#include "App/HalvenorApp.h"

#include "App/ApplicationCommands.h"
#include "App/EditorWindowView.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Platform/CommandRegistry.h"
#include "Platform/MainThread.h"

#include <QApplication>
#include <QSessionManager>
#include <QUrl>

namespace {

HalvenorApp *runningApp = nullptr;

} // namespace

HalvenorApp::HalvenorApp(WorkspaceRegistry &windows, QObject *parent)
    : QObject(parent), m_windows(windows), m_delegate(windows)
{
    registerApplicationCommands(CommandRegistry::shared());
    runningApp = this;
    // Not quit(): that closes every window first, and a window or dialog that refuses would
    // keep the program running after its quit sequence has run.
    endRun = [] { QCoreApplication::exit(0); };
    // The last window's close runs the quit first, so a Cancel keeps it open.
    QApplication::setQuitOnLastWindowClosed(false);
    m_windows.lastWindowMayClose = [this] { return quitWithLastWindow(); };
    m_windows.keyWindow = [] { return static_cast<QObject *>(QApplication::activeWindow()); };
    m_windows.mainWindow = m_windows.keyWindow;
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { m_delegate.willTerminate(); });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &HalvenorApp::commitData);
}

HalvenorApp::~HalvenorApp()
{
    if (runningApp == this)
        runningApp = nullptr;
    m_windows.lastWindowMayClose = nullptr;
    m_windows.keyWindow = nullptr;
    m_windows.mainWindow = nullptr;
    for (const QPointer<EditorWindowView> &window : std::as_const(m_editorWindows))
        delete window.data();
    // The workspaces go while the application still runs, not when the registry does at exit.
    m_windows.setActive(nullptr);
    m_windows.setLastWindowWorkspace(nullptr);
}

HalvenorApp *HalvenorApp::running()
{
    return runningApp;
}

EditorWindowView *HalvenorApp::windowOf(const Workspace &workspace) const
{
    for (EditorWindowView *window : editorWindows())
        if (&window->workspace() == &workspace)
            return window;
    return nullptr;
}

EditorWindowView *HalvenorApp::openEditorWindow()
{
    auto *window = new EditorWindowView(*this);
    m_editorWindows << window;
    window->show();
    return window;
}

std::function<void()> HalvenorApp::openWindowAction()
{
    return [app = QPointer<HalvenorApp>(this)] {
        if (app)
            app->openEditorWindow();
    };
}

QList<EditorWindowView *> HalvenorApp::editorWindows() const
{
    QList<EditorWindowView *> open;
    for (const QPointer<EditorWindowView> &window : m_editorWindows)
        if (window)
            open << window.data();
    return open;
}

EditorWindowView *HalvenorApp::currentWindow() const
{
    return windowOf(m_windows.current());
}

bool HalvenorApp::quit(AppDelegate::Questions questions)
{
    if (m_isQuitting)
        return true;
    if (m_isAsking)
        return false;
    m_isAsking = true;
    const bool quits = m_delegate.shouldTerminate(questions);
    m_isAsking = false;
    if (!quits)
        return false;
    m_isQuitting = true;
    endRun();
    return true;
}

bool HalvenorApp::quitWithLastWindow()
{
    if (m_isQuitting)
        return true;
    if (m_isAsking || !m_delegate.shouldTerminate())
        return false;
    m_isQuitting = true;
    // The window closes first; the run ends on the next turn.
    MainThread::post([run = endRun] { run(); });
    return true;
}

void HalvenorApp::commitData(QSessionManager &manager)
{
    const bool mayAsk = manager.allowsInteraction();
    const bool quits = m_delegate.shouldTerminate(mayAsk ? AppDelegate::Questions::allowed : AppDelegate::Questions::none);
    if (mayAsk)
        manager.release();
    if (!quits) {
        manager.cancel();
        return;
    }
    // The sessions are saved; the session manager ends the program when the whole logout
    // goes ahead. Until then windows close as usual.
    m_windows.isTerminating = false;
}

void HalvenorApp::receive(const QStringList &paths)
{
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls << QUrl::fromLocalFile(path);
    if (!urls.isEmpty())
        m_delegate.open(urls);
    // A window opened for them comes forward by itself as it appears.
    bringForward(currentWindow());
}

void HalvenorApp::bringForward(EditorWindowView *window)
{
    if (!window)
        return;
    if (window->isMinimized())
        window->showNormal();
    window->raise();
    window->activateWindow();
}
