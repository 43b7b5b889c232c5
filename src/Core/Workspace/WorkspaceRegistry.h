#pragma once

#include "Core/Window/ApplicationPresenters.h"

#include "Core/Window/WindowScope.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class UserDefaults;
class Workspace;
class WorkspaceWindow;

// The registry of editor windows: it makes each window's workspace and gives it its scope,
// knows which workspace commands act on, keeps the list of open windows for the next launch,
// and serves a detached workspace while no window exists. Main thread only.
class WorkspaceRegistry : public QObject {
    Q_OBJECT

public:
    using Factory = std::function<std::shared_ptr<Workspace>(const WindowScope &scope)>;

    // One registered window. The window and its close guard are the view layer's objects,
    // known here only as objects that may go away.
    struct Entry {
        WindowScope scope;
        std::weak_ptr<Workspace> workspace;
        QPointer<QObject> window;
        QPointer<QObject> closeGuard;
        // Keeps the window's title equal to the workspace's: its connections end with it.
        QPointer<QObject> titleSubscription;
        // The view layer's side of the window, once attached.
        QPointer<WorkspaceWindow> binding;
    };

    static constexpr QLatin1StringView openWindowScopesKey{"openWindowScopes"};
    static constexpr QLatin1StringView detachedSuiteName{"com.halvenor.detached-window"};

    // Reads the scopes of the last run's windows. The factory defaults to workspaces over
    // `defaults` with the user's Documents folder, a snapshot store of their own over the
    // default folder, and the shared bookmark store and library.
    explicit WorkspaceRegistry(UserDefaults &defaults, Factory factory = {}, QObject *parent = nullptr);
    ~WorkspaceRegistry() override;

    // Over the standard user defaults; made on first use and kept for the run.
    static WorkspaceRegistry &shared();

    // Makes and registers the workspace of a new window. The caller (the window) owns it.
    std::shared_ptr<Workspace> makeWorkspace();
    // What the workspaces made from now on ask with while their window has no presenter of its
    // own; the factory hands them to each one.
    const ApplicationPresenters &applicationPresenters() const { return m_presenters; }
    void setApplicationPresenters(const ApplicationPresenters &presenters) { m_presenters = presenters; }

    // The workspace commands act on: the key window's, then the main window's, then the one
    // last made active, then the first still open, then the detached one.
    Workspace &current();
    // The workspaces whose sessions are saved at quitting.
    QList<std::shared_ptr<Workspace>> workspacesToPersist() const;
    // Writes under "openWindowScopes" the scopes of the registered windows, then of the last
    // run's windows still to reopen.
    void persistOpenWindowList();

    const QList<Entry> &entries() const { return m_entries; }
    Entry *entry(const Workspace &workspace);
    const QList<WindowScope> &unclaimedScopes() const { return m_unclaimedScopes; }
    // Drops the scopes no window took.
    void dropUnclaimedScopes();

    // The platform's key and main windows, for `current`; the view layer sets them.
    std::function<QObject *()> keyWindow;
    std::function<QObject *()> mainWindow;

    // Binds a registered workspace to its platform window.
    void attachWindow(const Workspace &workspace, QObject *window, QObject *closeGuard = nullptr);
    // The workspace of the window last made active; none clears it.
    void setActive(const std::shared_ptr<Workspace> &workspace);
    // Keeps a closing last window's workspace for the session saved at quitting.
    void setLastWindowWorkspace(std::shared_ptr<Workspace> workspace) { m_lastWindowWorkspace = std::move(workspace); }

    // The last run's windows have been reopened.
    bool hasReopenedRestoredWindows = false;
    // Files queued for windows about to open, oldest first.
    QList<QList<QUrl>> pendingWindowOpens;
    bool isTerminating = false;
    bool showsWelcomeAtLaunch = false;
    std::function<bool()> welcomesNewWindows;

    // --- Window life (WorkspaceRegistryWindows.cpp) ------------------------------------------
    // Each window's frame is kept under this key with the window's suffix.
    static constexpr QLatin1StringView frameKey{"NSWindow Frame main"};
    // How long scopes of the last run and files queued for new windows wait for a window.
    static constexpr int unclaimedLifetimeMs = 5000;

    // Brings a window other than the first into its first state: its part of the last session,
    // the welcome screen or an untitled document, its agent, and the oldest files queued for a
    // new window. Does nothing for a workspace whose session is settled. Its plug-ins load
    // later, once the window has painted.
    void prepareWindow(Workspace &workspace);
    // Once per launch: asks `openWindow` for one more window per scope of the last run that no
    // window has taken; scopes still untaken after `unclaimedLifetimeMs` are dropped.
    void openRestoredWindows(const std::function<void()> &openWindow);
    // Queues `urls` for the next new window and opens it with `openWindow`; the queue drops the
    // list after `unclaimedLifetimeMs` if no window took it.
    void openInNewWindow(const QList<QUrl> &urls, const std::function<void()> &openWindow);
    // Binds a registered workspace to its window: the saved frame, the close guard and the
    // title, and follows the window as it becomes key or main, moves, resizes and closes.
    void attach(WorkspaceWindow &window, Workspace &workspace);
    // Asked before the last window closes, since the application quits with it: the quit's
    // questions come first, so that a Cancel keeps the window. Without it the window closes.
    std::function<bool()> lastWindowMayClose;

signals:
    // The active workspace changed, or announced a change.
    void changed();

private:
    ApplicationPresenters m_presenters;
    // The close guard's answer for the window of `workspace`.
    bool mayClose(Workspace &workspace);
    void noteWindowActivated(WorkspaceWindow &window);
    void saveFrame(WorkspaceWindow &window);
    void noteWindowClosed(QObject *window);
    std::shared_ptr<Workspace> sharedWorkspace(const Workspace &workspace);

    static QList<WindowScope> readStoredScopes(const UserDefaults &defaults);
    bool isScopeTaken(const WindowScope &scope) const;
    Workspace *workspaceOfWindow(QObject *window) const;
    Workspace &detached();

    UserDefaults &m_defaults;
    QList<Entry> m_entries;
    QList<WindowScope> m_unclaimedScopes;
    std::shared_ptr<Workspace> m_lastWindowWorkspace;
    QMetaObject::Connection m_activeSubscription;
    std::shared_ptr<Workspace> m_active;
    Factory m_factory;
    std::shared_ptr<Workspace> m_detached;
};
