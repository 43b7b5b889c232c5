// The life of each editor window as the registry follows it: preparing, reopening, queuing
// files for windows about to open, binding, closing.

#include "Core/Workspace/WorkspaceRegistry.h"

#include "Core/Agent/ClaudeConversation.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Workspace/WindowCloseGuard.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceWindow.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"

#include <QTimer>

void WorkspaceRegistry::prepareWindow(Workspace &workspace)
{
    if (workspace.hasSettledSession)
        return;
    // restoreSession sets hasSettledSession itself when it is done. A fresh window has nothing to
    // restore and is settled at once, which lets its backups store a manifest from then on.
    if (workspace.wasRestoredFromLastSession)
        workspace.restoreSession();
    else
        workspace.hasSettledSession = true;

    // Worked out before the queue is touched further down: files waiting for a window rule out the
    // welcome screen. A restored window follows the launch setting, a fresh one asks
    // welcomesNewWindows, and an unset function means no welcome.
    const bool welcomes = pendingWindowOpens.isEmpty()
        && (workspace.wasRestoredFromLastSession ? showsWelcomeAtLaunch : welcomesNewWindows && welcomesNewWindows());
    // A window that came back with documents shows them: the welcome is for one without.
    const bool welcomesEmpty = welcomes && workspace.documents().isEmpty();
    if (workspace.documents().isEmpty()) {
        if (welcomes)
            workspace.setLayout(SplitLayout::single);
        else
            workspace.newDocument(std::nullopt);
    }
    workspace.startAgentIfSetTo();

    if (!pendingWindowOpens.isEmpty())
        workspace.openExternal(pendingWindowOpens.takeFirst());
    else if (welcomesEmpty && !workspace.isShowingWelcome())
        workspace.setShowingWelcome(true);
}

void WorkspaceRegistry::openRestoredWindows(const std::function<void()> &openWindow)
{
    if (hasReopenedRestoredWindows)
        return;
    hasReopenedRestoredWindows = true;
    if (m_unclaimedScopes.isEmpty())
        return;
    // The count is fixed before the first call, because each workspace made takes a scope out of
    // the list. With three scopes left, openWindow runs three times whether the windows appear at
    // once or later.
    for (qsizetype count = m_unclaimedScopes.size(); count > 0; --count)
        openWindow();
    QTimer::singleShot(unclaimedLifetimeMs, this, [this] { dropUnclaimedScopes(); });
}

void WorkspaceRegistry::dropUnclaimedScopes()
{
    if (m_unclaimedScopes.isEmpty())
        return;
    m_unclaimedScopes.clear();
    persistOpenWindowList();
}

void WorkspaceRegistry::openInNewWindow(const QList<QUrl> &urls, const std::function<void()> &openWindow)
{
    if (urls.isEmpty())
        return;
    pendingWindowOpens << urls;
    openWindow();
    // The list is looked up by value when the time is up, and nothing happens if no equal list is
    // still waiting.
    QTimer::singleShot(unclaimedLifetimeMs, this, [this, urls] { pendingWindowOpens.removeOne(urls); });
}

std::shared_ptr<Workspace> WorkspaceRegistry::sharedWorkspace(const Workspace &workspace)
{
    const Entry *found = entry(workspace);
    return found ? found->workspace.lock() : nullptr;
}

void WorkspaceRegistry::attach(WorkspaceWindow &window, Workspace &workspace)
{
    Entry *found = entry(workspace);
    // An unregistered workspace is ignored, and so is a second call for the same window, which
    // would otherwise double every connection made below.
    if (!found || found->binding == &window)
        return;
    found->window = window.platformWindow();
    found->binding = &window;
    const QPointer<WorkspaceWindow> weakWindow(&window);
    // The workspace may ask for this after its window has gone, so the posted call checks the weak
    // pointer again before closing.
    workspace.closeWindow = [weakWindow] {
        MainThread::post([weakWindow] {
            if (weakWindow)
                weakWindow->performClose();
        });
    };

    // Restored before moved and resized are connected, so putting the frame back does not write it
    // out again.
    if (const std::optional<QString> frame = m_defaults.stringForKey(frameKey + found->scope.suffix()))
        window.restoreFrame(*frame);

    const QPointer<Workspace> weakWorkspace(&workspace);
    auto *guard = new WindowCloseGuard(
        [registry = QPointer<WorkspaceRegistry>(this), weakWorkspace] {
            // Both pointers are weak because the guard belongs to the window and may outlive
            // either object. With the registry or the workspace gone there is nobody left to ask,
            // and the window may close.
            return !registry || !weakWorkspace || registry->mayClose(*weakWorkspace);
        },
        &window);
    delete found->closeGuard;
    found->closeGuard = guard;
    window.setCloseGuard(guard);

    delete found->titleSubscription;
    // This object is the context of both title connections. Deleting it cuts them together, either
    // when the workspace is bound to another window or when this window, its parent, is destroyed.
    auto *subscription = new QObject(&window);
    found->titleSubscription = subscription;
    const auto retitle = [weakWindow, weakWorkspace] {
        if (weakWindow && weakWorkspace)
            weakWindow->setWorkspaceTitle(weakWorkspace->folders().windowTitle());
    };
    retitle();
    connect(&workspace.folders(), &WindowFolders::workspaceFoldersChanged, subscription, retitle);
    connect(&workspace.folders(), &WindowFolders::workspaceNameChanged, subscription, retitle);

    connect(&window, &WorkspaceWindow::becameKey, this, [this, &window] { noteWindowActivated(window); });
    connect(&window, &WorkspaceWindow::becameMain, this, [this, &window] { noteWindowActivated(window); });
    connect(&window, &WorkspaceWindow::moved, this, [this, &window] { saveFrame(window); });
    connect(&window, &WorkspaceWindow::resized, this, [this, &window] { saveFrame(window); });
    connect(&window, &WorkspaceWindow::willClose, this, [this, &window] { noteWindowClosed(window.platformWindow()); });

    if (window.isKey() || window.isMain() || !m_active)
        setActive(sharedWorkspace(workspace));
    // A window shown just now becomes key a moment later.
    QTimer::singleShot(0, &window, [this, &window] {
        if (window.isKey())
            noteWindowActivated(window);
    });
}

bool WorkspaceRegistry::mayClose(Workspace &workspace)
{
    // Quitting has asked its questions already; its windows close without more.
    if (isTerminating)
        return true;
    // The closing window still has its entry here, so a size of one means it is the last. With
    // others open, only this workspace's documents are asked about, through closeAll.
    if (m_entries.size() < 2)
        return !lastWindowMayClose || lastWindowMayClose();
    return workspace.closeAll();
}

void WorkspaceRegistry::noteWindowActivated(WorkspaceWindow &window)
{
    for (const Entry &entry : std::as_const(m_entries))
        if (entry.binding == &window) {
            if (std::shared_ptr<Workspace> workspace = entry.workspace.lock())
                setActive(workspace);
            return;
        }
}

void WorkspaceRegistry::saveFrame(WorkspaceWindow &window)
{
    for (const Entry &entry : std::as_const(m_entries))
        if (entry.binding == &window) {
            m_defaults.setString(window.savedFrame(), frameKey + entry.scope.suffix());
            return;
        }
}

void WorkspaceRegistry::noteWindowClosed(QObject *window)
{
    // The null check matters because entries without a window also hold null and would match.
    const auto closing = std::find_if(m_entries.begin(), m_entries.end(),
                                      [window](const Entry &entry) { return window && entry.window == window; });
    if (closing == m_entries.end())
        return;
    // Copied first, since erasing makes the iterator invalid. The entry goes before the rest so
    // that the checks below count only the windows that remain.
    const Entry closed = *closing;
    m_entries.erase(closing);
    const std::shared_ptr<Workspace> workspace = closed.workspace.lock();
    if (!workspace)
        return;
    // Files handed over but not open yet would open into a window nobody sees.
    workspace->cancelExternalOpening();
    workspace->shutDownTerminals();
    workspace->windowAgent().shutDown();

    if (!isTerminating && !m_entries.isEmpty()) {
        // Closed for good while others stay: nothing of it comes back at the next launch.
        workspace->discardPersistedSession();
        // The main scope is handed out again to a later window, which then finds this frame. A
        // unique scope does not come back, so its frame would stay in the defaults for nothing.
        if (closed.scope != WindowScope::main())
            m_defaults.removeObject(frameKey + closed.scope.suffix());
        persistOpenWindowList();
    } else if (m_entries.isEmpty()) {
        // The window was the last owner, so this strong pointer keeps the workspace alive for
        // workspacesToPersist. While terminating with other windows still open, neither branch
        // runs and the stored session stays as it is.
        m_lastWindowWorkspace = workspace;
    }

    // m_active is a strong pointer too; moving it on, or clearing it, lets go of the closed
    // workspace.
    if (m_active == workspace)
        setActive(m_entries.isEmpty() ? nullptr : m_entries.first().workspace.lock());
}
