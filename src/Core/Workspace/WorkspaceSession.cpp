#include "Core/Workspace/Workspace.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Workspace/WindowChrome.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFileInfo>
#include <QVariantList>

#include <algorithm>

namespace {

// The keys appended to the whole session key (suffix included) for the path lists.
const QString activeSubkey = QStringLiteral(".active");
const QString panesSubkey = QStringLiteral(".panes");
const QString paneSelectionSubkey = QStringLiteral(".paneSelection");
const QString activePaneSubkey = QStringLiteral(".activePane");
// An older form of the folder key, read but never written.
const QString folderSubkey = QStringLiteral(".folder");

std::optional<QString> filePath(const EditorDocument *document)
{
    if (!document || !document->url())
        return std::nullopt;
    return document->url()->toLocalFile();
}

BufferSnapshot snapshot(EditorDocument &document)
{
    BufferSnapshot buffer;
    buffer.id = document.id();
    buffer.path = filePath(&document);
    buffer.name = document.customName();
    buffer.untitledNumber = document.untitledNumber();
    buffer.hasUnsavedText = document.isUntitled() || document.isDirty();
    buffer.languageID = document.language().id;
    buffer.encodingID = document.encoding().id;
    buffer.lineEnding = LineEndings::rawValue(document.lineEnding());
    buffer.bookmarks = document.bookmarkedLines();
    return buffer;
}

} // namespace

// --- Saving ------------------------------------------------------------------------------------

void Workspace::persistSession()
{
    m_defaults.setString(SplitLayouts::rawValue(m_layout), layoutKey());
    if (!AppSettings::shared().restoreSession()) {
        m_queuedManifests.clear();
        m_defaults.removeObject(manifestKey());
        m_snapshots->discardAll();
        m_snapshots->waitForWrites();
        pruneBookmarks();
        return;
    }
    writePathLists();
    pruneBookmarks();
    backUpSession();
    // The process may end right after this returns: every backup must be on disk, and then the
    // manifest that names them can be stored without waiting for its turn on the main thread.
    m_snapshots->waitForWrites();
    storeLatestQueuedManifest();
}

void Workspace::writePathLists()
{
    QStringList paths;
    for (const EditorDocument *document : std::as_const(m_documents))
        if (const auto path = filePath(document))
            paths << *path;
    m_defaults.set(paths, sessionKey());

    if (const auto active = filePath(activeDocument()))
        m_defaults.setString(*active, sessionKey() + activeSubkey);
    else
        m_defaults.removeObject(sessionKey() + activeSubkey);

    QVariantList panes;
    QStringList selections;
    for (const EditorGroup &group : std::as_const(m_groups)) {
        QStringList tabs;
        for (const QUuid &id : group.documentIDs)
            if (const auto path = filePath(document(id)))
                tabs << *path;
        panes << QVariant(tabs);
        selections << filePath(group.selectedID ? document(*group.selectedID) : nullptr).value_or(QString());
    }
    m_defaults.set(panes, sessionKey() + panesSubkey);
    m_defaults.set(selections, sessionKey() + paneSelectionSubkey);
    m_defaults.setInteger(activeGroupIndex(), sessionKey() + activePaneSubkey);
}

bool Workspace::holdsNothing() const
{
    if (!m_workspaceFolders.isEmpty())
        return false;
    return std::none_of(m_documents.cbegin(), m_documents.cend(), [](const EditorDocument *document) {
        return !document->isUntitled() || document->isDirty();
    });
}

// --- The backup pass ---------------------------------------------------------------------------

bool Workspace::needsBackup(const EditorDocument &document)
{
    return !document.origin().isVirtual() && (document.isUntitled() || document.isDirty());
}

void Workspace::backUpSession()
{
    if (!AppSettings::shared().restoreSession())
        return;
    for (EditorDocument *document : std::as_const(m_documents))
        if (needsBackup(*document))
            m_snapshots->backUp(*document);
    // A window still to restore its session would otherwise replace the manifest it is about
    // to read with an empty one.
    if (hasSettledSession || !m_documents.isEmpty())
        storeManifestWhenWritten(currentManifest().toData());
    if (hasSettledSession)
        pruneSnapshots();
}

SessionManifest Workspace::currentManifest() const
{
    SessionManifest manifest;
    QSet<QUuid> kept;
    for (EditorDocument *document : m_documents) {
        if (document->origin().isVirtual())
            continue;
        kept.insert(document->id());
        manifest.buffers << snapshot(*document);
    }
    for (const EditorGroup &group : m_groups) {
        QList<QUuid> tabs;
        std::copy_if(group.documentIDs.cbegin(), group.documentIDs.cend(), std::back_inserter(tabs),
                     [&kept](const QUuid &id) { return kept.contains(id); });
        manifest.panes << tabs;
        manifest.selection << (group.selectedID && kept.contains(*group.selectedID) ? group.selectedID : std::nullopt);
    }
    manifest.activePane = activeGroupIndex();
    return manifest;
}

// A manifest stored before the backups it names are on disk would, after a crash in between,
// name backups that are missing or older than it says; so it waits behind them on the writer.
void Workspace::storeManifestWhenWritten(const QByteArray &data)
{
    const quint64 number = ++m_lastManifestNumber;
    m_queuedManifests.insert(number, data);
    m_snapshots->afterWrites([self = QPointer<Workspace>(this), number] {
        MainThread::post([self, number] {
            if (self)
                self->storeQueuedManifest(number);
        });
    });
}

void Workspace::storeQueuedManifest(quint64 number)
{
    const auto found = m_queuedManifests.constFind(number);
    if (found == m_queuedManifests.cend())
        return;
    m_defaults.set(*found, manifestKey());
    m_queuedManifests.erase(m_queuedManifests.cbegin(), std::next(found));
}

void Workspace::storeLatestQueuedManifest()
{
    if (m_queuedManifests.isEmpty())
        return;
    m_defaults.set(m_queuedManifests.last(), manifestKey());
    m_queuedManifests.clear();
}

// --- Pruning the stores all windows share -----------------------------------------------------

bool Workspace::maySettleSharedStores() const
{
    if (!m_registry)
        return true;
    if (!m_registry->unclaimedScopes().isEmpty())
        return false;
    const QList<WorkspaceRegistry::Entry> &entries = m_registry->entries();
    return std::all_of(entries.cbegin(), entries.cend(), [this](const WorkspaceRegistry::Entry &entry) {
        const std::shared_ptr<Workspace> other = entry.workspace.lock();
        return !other || other.get() == this || other->hasSettledSession;
    });
}

QList<const Workspace *> Workspace::windowsToConsider() const
{
    QList<const Workspace *> windows;
    if (m_registry)
        for (const WorkspaceRegistry::Entry &entry : m_registry->entries())
            if (const std::shared_ptr<Workspace> open = entry.workspace.lock())
                windows << open.get();
    if (!windows.contains(this))
        windows.prepend(this);
    return windows;
}

void Workspace::pruneSnapshots()
{
    if (!maySettleSharedStores())
        return;
    QSet<QUuid> keeping;
    for (const Workspace *window : windowsToConsider())
        for (const EditorDocument *document : window->documents())
            if (needsBackup(*document))
                keeping.insert(document->id());
    m_snapshots->prune(keeping);
}

void Workspace::pruneBookmarks()
{
    if (!maySettleSharedStores())
        return;
    QStringList paths = AppSettings::shared().recentFiles();
    paths += m_bookmarkLibrary.bookmarkedPaths();
    for (const Workspace *window : windowsToConsider()) {
        for (const EditorDocument *document : window->documents())
            if (const auto path = filePath(document))
                paths << *path;
        for (const WorkspaceFolder &folder : window->workspaceFolders())
            paths << folder.url.toLocalFile();
        if (window->workspaceFileURL)
            paths << window->workspaceFileURL->toLocalFile();
        if (const auto remembered = window->defaults().stringForKey(window->workspaceFolderKey()))
            paths << *remembered;
    }
    m_bookmarks.retainOnly(paths);
}

// --- Forgetting a closed window ----------------------------------------------------------------

void Workspace::discardPersistedSession()
{
    m_queuedManifests.clear();
    for (const QString &key : {manifestKey(), layoutKey(), workspaceFolderKey(), workspaceFileKey(), sessionKey()})
        m_defaults.removeObject(key);
    for (const QString &subkey : {activeSubkey, panesSubkey, paneSelectionSubkey, activePaneSubkey, folderSubkey})
        m_defaults.removeObject(sessionKey() + subkey);
    m_chrome->discardPersisted();
}

// --- Restoring ---------------------------------------------------------------------------------

void Workspace::restoreSession()
{
    restoreWorkspaceFolder();
    if (const auto stored = m_defaults.stringForKey(layoutKey()))
        if (const auto layout = SplitLayouts::fromRawValue(*stored))
            setLayout(*layout);
    hasSettledSession = true;
}

void Workspace::restoreWorkspaceFolder()
{
    if (restoreWorkspaceFile())
        return;
    std::optional<QString> remembered = m_defaults.stringForKey(workspaceFolderKey());
    if (!remembered)
        remembered = m_defaults.stringForKey(sessionKey() + folderSubkey);
    if (remembered && installFolderRoot(m_bookmarks.resolving(QUrl::fromLocalFile(*remembered)).toLocalFile()))
        return;
    if (!m_documentsDirectory || !installFolderRoot(*m_documentsDirectory))
        return;
    // A first start: the main window opens on the Documents folder with the tree in view.
    if (!remembered && m_scope == WindowScope::main()) {
        setSidebarPanel(SidebarPanel::files());
        m_chrome->setShowSidebar(true);
        m_chrome->persist();
    }
}

bool Workspace::restoreWorkspaceFile()
{
    // Nothing here reads ".code-workspace" files yet. A remembered one is kept under its key
    // for the reader that will install its folders at this point; until then the remembered
    // folder stands in.
    return false;
}

bool Workspace::installFolderRoot(const std::optional<QString> &path)
{
    if (!path || path->isEmpty() || !QFileInfo(*path).isDir())
        return false;
    const QString clean = QDir::cleanPath(*path);
    setWorkspaceFolders({WorkspaceFolder{QUrl::fromLocalFile(clean), std::nullopt}});
    setWorkspaceName(std::nullopt);
    workspaceFileURL.reset();
    workspaceFileExclusions.clear();
    workspaceSearchExclusions.clear();
    setFindInFilesRootOverride(std::nullopt);
    hasTransientFolderRoot = false;
    m_defaults.setString(clean, workspaceFolderKey());
    return true;
}
