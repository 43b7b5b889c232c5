#pragma once

#include "Core/Workspace/WindowScope.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class UserDefaults;
class Workspace;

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
        // Keeps the window's title equal to the workspace's.
        QMetaObject::Connection titleSubscription;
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

    // The workspace commands act on: the key window's, then the main window's, then the one
    // last made active, then the first still open, then the detached one.
    Workspace &current();
    // The workspaces whose sessions are saved at quitting.
    QList<std::shared_ptr<Workspace>> workspacesToPersist() const;
    // Writes the scopes of the registered windows under "openWindowScopes".
    void persistOpenWindowList();

    const QList<Entry> &entries() const { return m_entries; }
    Entry *entry(const Workspace &workspace);
    const QList<WindowScope> &unclaimedScopes() const { return m_unclaimedScopes; }
    // Drops the scopes no window took.
    void dropUnclaimedScopes() { m_unclaimedScopes.clear(); }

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

signals:
    // The active workspace changed, or announced a change.
    void changed();

private:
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
