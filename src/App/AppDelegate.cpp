/*
 * Decides which window takes files from outside, and carries out the steps of quitting. URLs wait
 * in a queue while no window is ready: beginPreparing marks the adopted window unready, and
 * finishPreparing marks it ready and drains the queue into it. The workspace held here is owned,
 * so it can outlast its window; whether a window still exists is therefore asked of the registry's
 * weak entries. Quitting settles the vault first, then questions and sessions, then terminals and
 * agents, and waits for the bookmarks last.
 */
#include "App/AppDelegate.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Proxy/ProxySupervisor.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Terminals/TerminalController.h"
#include "Core/Vault/VaultController.h"
#include "Core/Workspace/Workspace.h"
#include "Core/Workspace/WorkspaceRegistry.h"

#include <algorithm>

AppDelegate::AppDelegate(WorkspaceRegistry &windows, QObject *parent) : QObject(parent), m_windows(windows) {}

AppDelegate::~AppDelegate() = default;

bool AppDelegate::isLive(const Workspace *workspace) const
{
    const QList<WorkspaceRegistry::Entry> &entries = m_windows.entries();
    // An expired entry locks to null and would match a null workspace, hence the null test first.
    return workspace && std::any_of(entries.cbegin(), entries.cend(), [workspace](const WorkspaceRegistry::Entry &entry) {
               return entry.workspace.lock().get() == workspace;
           });
}

bool AppDelegate::willPrepare() const
{
    return !m_workspace || !isLive(m_workspace.get());
}

bool AppDelegate::beginPreparing(const std::shared_ptr<Workspace> &workspace, std::function<void()> reopenWindow)
{
    if (!willPrepare())
        return false;
    m_workspace = workspace;
    if (reopenWindow)
        m_reopenEditorWindow = std::move(reopenWindow);
    // Cleared for each adopted window; otherwise a replacement could be requested only once in the
    // program's life.
    m_hasRequestedReplacementWindow = false;
    m_isWorkspaceReady = false;
    return true;
}

void AppDelegate::finishPreparing()
{
    m_isWorkspaceReady = true;
    if (m_pendingOpenURLs.isEmpty())
        return;
    // The window can be gone before it finished preparing. The queue is then kept for its
    // replacement, which drains it here in turn.
    if (m_workspace && m_workspace->registry() && !isLive(m_workspace.get())) {
        requestReplacementWindow();
        return;
    }
    if (!m_workspace)
        return;
    const QList<QUrl> urls = std::exchange(m_pendingOpenURLs, {});
    m_didOpenLaunchURLs = true;
    m_workspace->openExternal(urls);
}

void AppDelegate::requestReplacementWindow()
{
    if (m_hasRequestedReplacementWindow || !m_reopenEditorWindow)
        return;
    // Set before the call: if the new window reaches beginPreparing inside it, the flag cleared
    // there stays cleared.
    m_hasRequestedReplacementWindow = true;
    m_reopenEditorWindow();
}

void AppDelegate::open(const QList<QUrl> &urls)
{
    if (!m_isWorkspaceReady) {
        m_pendingOpenURLs << urls;
        return;
    }
    Workspace *target = nullptr;
    const bool anyLive = std::any_of(m_windows.entries().cbegin(), m_windows.entries().cend(),
                                     [](const WorkspaceRegistry::Entry &entry) { return !entry.workspace.expired(); });
    if (!anyLive) {
        // A workspace without a registry is never among the entries, so it still takes the files
        // although nothing counts as live. One with a registry has lost its window.
        if (!m_workspace || m_workspace->registry()) {
            m_pendingOpenURLs << urls;
            requestReplacementWindow();
            return;
        }
        target = m_workspace.get();
    } else {
        target = &m_windows.current();
    }
    if (WindowFolders::namesAProject(urls) && !target->holdsNothing() && m_reopenEditorWindow)
        m_windows.openInNewWindow(urls, m_reopenEditorWindow);
    else
        target->openExternal(urls);
}

bool AppDelegate::settleUnsavedChanges(Workspace &workspace)
{
    // A copy, since forget takes documents out of the workspace during the loop.
    const QList<EditorDocument *> documents = workspace.documents();
    for (EditorDocument *document : documents) {
        if (!document->isDirty() || document->origin().isVirtual())
            continue;
        if (!workspace.confirmClose(*document))
            return false;
        // "Don't Save": the text the user let go must not come back with the session.
        if (document->isDirty())
            workspace.forget(*document);
    }
    return true;
}

bool AppDelegate::shouldTerminate(Questions questions)
{
    if (VaultController::isLive()) {
        VaultController &vault = VaultController::shared();
        // A vault that cannot be written stops the quit before anything else is touched, and is
        // shown instead.
        if (!vault.flush()) {
            vault.show();
            return false;
        }
        vault.lock();
    }
    m_windows.isTerminating = true;
    QList<std::shared_ptr<Workspace>> workspaces = m_windows.workspacesToPersist();
    if (workspaces.isEmpty() && m_workspace)
        workspaces << m_workspace;
    if (workspaces.isEmpty()) {
        finishBookmarkWrites();
        return true;
    }

    // Each window's questions come before its session is saved, so that the saved session is
    // what the user chose: a document let go without saving does not come back at the next
    // launch, and a Cancel leaves the sessions as the backups keep them anyway.
    const AppSettings &settings = AppSettings::shared();
    // With session restoring off, unsaved text would not come back, so the question is asked even
    // if the preference is off.
    const bool asks = questions == Questions::allowed && (settings.confirmUnsavedOnQuit() || !settings.restoreSession());
    for (const std::shared_ptr<Workspace> &workspace : std::as_const(workspaces)) {
        if (asks && workspace->hasUnsavedChanges() && !settleUnsavedChanges(*workspace)) {
            m_windows.isTerminating = false;
            return false;
        }
        workspace->persistSession();
    }
    m_windows.persistOpenWindowList();
    // Only after every window has answered: a Cancel at the second of two windows leaves the first
    // one's terminals running, though its session is already saved.
    for (const std::shared_ptr<Workspace> &workspace : std::as_const(workspaces)) {
        workspace->shutDownTerminals();
        workspace->windowAgent().shutDown();
    }
    finishBookmarkWrites();
    return true;
}

void AppDelegate::willTerminate()
{
    finishBookmarkWrites();
    ProxySupervisor::shared().shutDown();
}

void AppDelegate::finishBookmarkWrites()
{
    // The process may end right after quitting: the last edit of the bookmarks must be on disk.
    if (BookmarkLibrary *library = BookmarkLibrary::sharedIfMade())
        library->waitForWrites();
}
