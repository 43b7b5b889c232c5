/*
 * Keeps the list of editor windows' workspaces and answers which of them commands act on. A new
 * workspace takes a scope left by the last run while there is one, is entered in the list through
 * a weak pointer, and the stored list of scopes is rewritten at once. The registry holds strong
 * pointers only to the active workspace, to a closed last window's and to the detached one; the
 * windows own the rest. Lookup falls back step by step and ends at the detached workspace, so a
 * caller gets one even with no window open.
 */
#include "Core/Workspace/WorkspaceRegistry.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/Workspace.h"
#include "Platform/UserDefaults.h"

#include <QStringList>

#include <algorithm>

WorkspaceRegistry::WorkspaceRegistry(UserDefaults &defaults, Factory factory, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_unclaimedScopes(readStoredScopes(defaults)),
      m_factory(std::move(factory))
{
    // The default factory reads m_presenters through `this` at each call, so presenters set after
    // construction still reach later workspaces. It holds `defaults` by reference, so that object
    // must outlive the registry.
    if (!m_factory)
        m_factory = [this, &defaults](const WindowScope &scope) {
            return std::make_shared<Workspace>(defaults, Workspace::defaultDocumentsDirectory(),
                                               std::make_unique<SessionSnapshotStore>(), BookmarkStore::shared(),
                                               BookmarkLibrary::shared(), scope, m_presenters);
        };
    welcomesNewWindows = [] { return AppSettings::shared().showWelcomeOnLaunch(); };
}

WorkspaceRegistry::~WorkspaceRegistry() = default;

WorkspaceRegistry &WorkspaceRegistry::shared()
{
    static WorkspaceRegistry registry(UserDefaults::standard());
    return registry;
}

QList<WindowScope> WorkspaceRegistry::readStoredScopes(const UserDefaults &defaults)
{
    // The ids become key suffixes and file names, so only well-formed ones are taken back,
    // each once.
    QList<WindowScope> scopes;
    const QVariant stored = defaults.object(openWindowScopesKey);
    // The list may come back as variants or as plain strings; both become one variant list, so the
    // checks below are written once. A stored number is skipped, and an id listed twice yields one
    // scope.
    QVariantList items;
    if (stored.typeId() == QMetaType::QVariantList)
        items = stored.toList();
    else if (stored.typeId() == QMetaType::QStringList)
        for (const QString &id : stored.toStringList())
            items << id;
    for (const QVariant &item : std::as_const(items)) {
        if (item.typeId() != QMetaType::QString)
            continue;
        const std::optional<WindowScope> scope = WindowScope::fromStored(item.toString());
        if (scope && !scopes.contains(*scope))
            scopes << *scope;
    }
    return scopes;
}

bool WorkspaceRegistry::isScopeTaken(const WindowScope &scope) const
{
    const bool registered = std::any_of(m_entries.cbegin(), m_entries.cend(),
                                        [&scope](const Entry &entry) { return entry.scope == scope; });
    return registered || m_unclaimedScopes.contains(scope);
}

std::shared_ptr<Workspace> WorkspaceRegistry::makeWorkspace()
{
    // Leftover scopes go out in stored order. With main and A stored, the first call takes main,
    // the second A, both marked restored; a third finds main registered and gets a unique scope.
    // Once main's window has closed while others stay, the next new window gets main again.
    const bool restored = !m_unclaimedScopes.isEmpty();
    WindowScope scope = restored ? m_unclaimedScopes.takeFirst() : WindowScope::main();
    if (!restored && isScopeTaken(scope))
        scope = WindowScope::unique();
    std::shared_ptr<Workspace> workspace = m_factory(scope);
    workspace->setRegistry(this);
    workspace->wasRestoredFromLastSession = restored;
    m_entries << Entry{scope, workspace, {}, {}, {}, {}};
    persistOpenWindowList();
    return workspace;
}

WorkspaceRegistry::Entry *WorkspaceRegistry::entry(const Workspace &workspace)
{
    for (Entry &entry : m_entries)
        if (entry.workspace.lock().get() == &workspace)
            return &entry;
    return nullptr;
}

void WorkspaceRegistry::attachWindow(const Workspace &workspace, QObject *window, QObject *closeGuard)
{
    if (Entry *found = entry(workspace)) {
        found->window = window;
        found->closeGuard = closeGuard;
    }
}

Workspace *WorkspaceRegistry::workspaceOfWindow(QObject *window) const
{
    // Entries whose window is not attached yet hold a null pointer, so a null argument would match
    // the first of them.
    if (!window)
        return nullptr;
    for (const Entry &entry : m_entries)
        if (entry.window == window)
            return entry.workspace.lock().get();
    return nullptr;
}

Workspace &WorkspaceRegistry::current()
{
    // Either function may be unset, or may return a window that no entry knows; both cases fall
    // through to the next choice.
    for (const auto &candidate : {keyWindow, mainWindow})
        if (candidate)
            if (Workspace *found = workspaceOfWindow(candidate()))
                return *found;
    if (m_active)
        return *m_active;
    for (const Entry &entry : std::as_const(m_entries))
        if (const std::shared_ptr<Workspace> open = entry.workspace.lock())
            return *open;
    return detached();
}

Workspace &WorkspaceRegistry::detached()
{
    // Made only when first needed, over its own defaults suite and without a documents directory.
    // It never enters m_entries, so it is neither in the stored window list nor among the
    // workspaces to persist.
    if (!m_detached) {
        m_detached = std::make_shared<Workspace>(UserDefaults::suite(detachedSuiteName), std::nullopt,
                                                 std::make_unique<SessionSnapshotStore>(), BookmarkStore::shared(),
                                                 BookmarkLibrary::shared(), WindowScope::unique(), m_presenters);
        m_detached->setRegistry(this);
    }
    return *m_detached;
}

void WorkspaceRegistry::setActive(const std::shared_ptr<Workspace> &workspace)
{
    if (workspace == m_active)
        return;
    emit changed();
    m_active = workspace;
    // Only the active workspace's signal is passed on, so the old connection is cut before the
    // next one is made.
    disconnect(m_activeSubscription);
    if (m_active)
        m_activeSubscription = connect(m_active.get(), &Workspace::changed, this, &WorkspaceRegistry::changed);
}

void WorkspaceRegistry::persistOpenWindowList()
{
    QStringList ids;
    for (const Entry &entry : std::as_const(m_entries))
        ids << entry.scope.id;
    // A closing last window has already lost its entry. Its scope is added from the kept
    // workspace, or the next launch would not know which session to bring back.
    if (m_entries.isEmpty() && m_lastWindowWorkspace)
        ids << m_lastWindowWorkspace->scope().id;
    // Windows of the last run still to reopen keep their place: a crash before they open must
    // not forget them and the unsaved text in them.
    for (const WindowScope &scope : std::as_const(m_unclaimedScopes))
        if (!ids.contains(scope.id))
            ids << scope.id;
    m_defaults.set(ids, openWindowScopesKey);
}

QList<std::shared_ptr<Workspace>> WorkspaceRegistry::workspacesToPersist() const
{
    QList<std::shared_ptr<Workspace>> open;
    for (const Entry &entry : m_entries)
        if (std::shared_ptr<Workspace> workspace = entry.workspace.lock())
            open << workspace;
    if (open.isEmpty() && m_lastWindowWorkspace)
        open << m_lastWindowWorkspace;
    return open;
}
