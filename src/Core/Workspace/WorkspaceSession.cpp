/*
 * Writes a window's session to the defaults and the snapshot store, and rebuilds the window from
 * them. A session is kept in two forms: a manifest, which names buffers whose unsaved text lies in
 * snapshots, and plain path lists, which are read when no usable manifest exists. Restoring goes
 * folder, layout, documents, and sets hasSettledSession last; until then, backing up must not
 * overwrite what is still to be read. Snapshots and file bookmarks are shared by the windows, so
 * they are pruned only once no other window has a session left to restore.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/SymbolList.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Languages/LanguageRegistry.h"
#include "Core/Session/SessionSnapshotStore.h"
#include "Core/Session/WindowSession.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/WindowChrome.h"
#include "Core/Workspace/WindowPlugins.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Platform/MainThread.h"
#include "Platform/UserDefaults.h"
#include "Platform/UserDefaultsCoercion.h"

#include <QFileInfo>
#include <QVariantList>

#include <algorithm>

namespace {

// The keys appended to the whole session key (suffix included) for the path lists.
const QString activeSubkey = QStringLiteral(".active");
const QString panesSubkey = QStringLiteral(".panes");
// One path per pane, in the same order as the lists under panesSubkey. A pane whose selection has
// no file gets an empty entry, so the positions still match.
const QString paneSelectionSubkey = QStringLiteral(".paneSelection");
const QString activePaneSubkey = QStringLiteral(".activePane");
// An older form of the folder key, read but never written.
const QString folderSubkey = QStringLiteral(".folder");

std::optional<QString> filePath(const EditorDocument *document)
{
    // A null document is accepted, so the result of a lookup by id can be passed in unchecked.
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
    // An untitled document counts as unsaved even when it is clean, because no file holds its
    // text. On restoring, this flag decides whether a backup is asked for.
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
    // What plug-ins keep must be on disk too when the process ends after this.
    m_plugins->flushStores();
    // Stored before the setting is looked at, because restoreSession brings the layout back even
    // when documents are not restored.
    m_defaults.setString(SplitLayouts::rawValue(m_layout), layoutKey());
    if (!AppSettings::shared().restoreSession()) {
        // Queued manifests go first; one still waiting could otherwise be stored after the key has
        // been removed.
        m_session->forgetQueuedManifests();
        m_defaults.removeObject(manifestKey());
        m_session->snapshots().discardAll();
        m_session->snapshots().waitForWrites();
        pruneBookmarks();
        return;
    }
    // The path lists are written beside the manifest as the fallback for a launch that finds no
    // manifest it can use.
    writePathLists();
    pruneBookmarks();
    backUpSession();
    // The process may end right after this returns: every backup must be on disk, and then the
    // manifest that names them can be stored without waiting for its turn on the main thread.
    m_session->snapshots().waitForWrites();
    m_session->storeLatestQueuedManifest();
}

void Workspace::writePathLists()
{
    QStringList paths;
    // Documents without a file are left out, since a path is all this form can hold; their text
    // comes back only through the manifest.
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
        // Appended for every pane, selected or not, to keep this list as long as the list of
        // panes.
        selections << filePath(group.selectedID ? document(*group.selectedID) : nullptr).value_or(QString());
    }
    m_defaults.set(panes, sessionKey() + panesSubkey);
    m_defaults.set(selections, sessionKey() + paneSelectionSubkey);
    m_defaults.setInteger(activeGroupIndex(), sessionKey() + activePaneSubkey);
}

bool Workspace::holdsNothing() const
{
    if (!m_folders->workspaceFolders().isEmpty())
        return false;
    return std::none_of(m_documents.cbegin(), m_documents.cend(), [](const EditorDocument *document) {
        // A clean untitled document counts as nothing; one with a file, or with edits, counts as
        // something.
        return !document->isUntitled() || document->isDirty();
    });
}

// --- The backup pass ---------------------------------------------------------------------------

bool Workspace::needsBackup(const EditorDocument &document)
{
    // Virtual documents are never backed up. The rest of the rule matches hasUnsavedText in the
    // snapshot, so a buffer marked as unsaved is also one whose text was backed up.
    return !document.origin().isVirtual() && (document.isUntitled() || document.isDirty());
}

void Workspace::backUpSession()
{
    if (!AppSettings::shared().restoreSession())
        return;
    for (EditorDocument *document : std::as_const(m_documents))
        if (needsBackup(*document))
            m_session->snapshots().backUp(*document);
    // A window still to restore its session would otherwise replace the manifest it is about
    // to read with an empty one.
    if (hasSettledSession || !m_documents.isEmpty())
        m_session->storeManifestWhenWritten(currentManifest().toData());
    // An unsettled window has yet to read its stored layout, so the layout it has now must not
    // replace it.
    if (!hasSettledSession)
        return;
    // After a crash the panes come back from the manifest; without the layout they came in,
    // two columns would grow into four panes.
    m_defaults.setString(SplitLayouts::rawValue(m_layout), layoutKey());
    pruneSnapshots();
}

SessionManifest Workspace::currentManifest() const
{
    SessionManifest manifest;
    QSet<QUuid> kept;
    for (EditorDocument *document : m_documents) {
        // The ids kept here also filter the tabs and selections below, so the manifest never names
        // a buffer it does not describe.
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
        // One entry per pane, like the tabs. A pane with tabs a, v and b, where v is virtual and
        // selected, is stored as a and b with no selection.
        manifest.selection << (group.selectedID && kept.contains(*group.selectedID) ? group.selectedID : std::nullopt);
    }
    // The index stays right because a pane is stored even when all its tabs were filtered out.
    manifest.activePane = activeGroupIndex();
    return manifest;
}

// --- Pruning the stores all windows share -----------------------------------------------------

bool Workspace::maySettleSharedStores() const
{
    if (!m_registry)
        return true;
    // Unclaimed scopes belong to windows that may still reopen. What they need is not known yet,
    // so nothing may be pruned.
    if (!m_registry->unclaimedScopes().isEmpty())
        return false;
    const QList<WorkspaceRegistry::Entry> &entries = m_registry->entries();
    return std::all_of(entries.cbegin(), entries.cend(), [this](const WorkspaceRegistry::Entry &entry) {
        const std::shared_ptr<Workspace> other = entry.workspace.lock();
        // This window is exempt because restoring a manifest prunes before its own flag is set. An
        // expired entry has no session left to wait for.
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
    // The workspace may have no entry, as with the detached one or a last window that has just
    // closed, but its documents must count too. The pointers are borrowed and meant for immediate
    // use.
    if (!windows.contains(this))
        windows.prepend(this);
    return windows;
}

void Workspace::pruneSnapshots()
{
    if (!maySettleSharedStores())
        return;
    // Collected over all windows, because the store is shared: with a dirty in one window and b in
    // another, both ids are kept. The ids of this window alone would cost the other its backup.
    QSet<QUuid> keeping;
    for (const Workspace *window : windowsToConsider())
        for (const EditorDocument *document : window->documents())
            if (needsBackup(*document))
                keeping.insert(document->id());
    m_session->snapshots().prune(keeping);
}

void Workspace::pruneBookmarks()
{
    if (!maySettleSharedStores())
        return;
    // Gathers each path that may have to be opened again: recent files, the library's bookmarks,
    // open documents, folders and workspace files. A path left out here loses its file bookmark.
    QStringList paths = AppSettings::shared().recentFiles();
    paths += m_bookmarkLibrary.bookmarkedPaths();
    for (const Workspace *window : windowsToConsider()) {
        for (const EditorDocument *document : window->documents())
            if (const auto path = filePath(document))
                paths << *path;
        for (const WorkspaceFolder &folder : window->folders().workspaceFolders())
            paths << folder.url.toLocalFile();
        if (window->folders().workspaceFileURL)
            paths << window->folders().workspaceFileURL->toLocalFile();
        // Read from that window's own defaults, which need not be the ones used here. The
        // remembered folder may differ from the folders now open, and a later launch may fall back
        // on it.
        if (const auto remembered = window->defaults().stringForKey(window->folders().workspaceFolderKey()))
            paths << *remembered;
    }
    m_bookmarks.retainOnly(paths);
}

// --- Forgetting a closed window ----------------------------------------------------------------

void Workspace::discardPersistedSession()
{
    // Comes before the keys are removed, or a manifest still waiting for its backups could bring
    // the closed window's session back.
    m_session->forgetQueuedManifests();
    for (const QString &key : {manifestKey(), layoutKey(), m_folders->workspaceFolderKey(), m_folders->workspaceFileKey(), sessionKey()})
        m_defaults.removeObject(key);
    // The older folder key goes as well, since restoreWorkspaceFolder would fall back on it once
    // the newer one is missing.
    for (const QString &subkey : {activeSubkey, panesSubkey, paneSelectionSubkey, activePaneSubkey, folderSubkey})
        m_defaults.removeObject(sessionKey() + subkey);
    m_chrome->discardPersisted();
    m_agent->discardPersisted();
}

// --- Restoring ---------------------------------------------------------------------------------

void Workspace::restoreSession()
{
    restoreWorkspaceFolder();
    // Set before the documents, because restoring from path lists takes the current layout as the
    // one to return to. An unknown stored value leaves the layout alone.
    if (const auto stored = m_defaults.stringForKey(layoutKey()))
        if (const auto layout = SplitLayouts::fromRawValue(*stored))
            setLayout(*layout);
    if (AppSettings::shared().restoreSession())
        restoreDocuments();
    // Reads started early are of no use from here on, even when the setting was turned off after
    // they began.
    m_sessionReads.reset();
    hasSettledSession = true;
}

void Workspace::beginSessionReads()
{
    // Does its work at most once, and only before the session is settled. Calling it is optional:
    // without it, restoreDocuments starts the same reads itself.
    if (hasSettledSession || m_sessionReads || !AppSettings::shared().restoreSession())
        return;
    // The raw manifest bytes are kept with the reads, so that restoring can tell whether they
    // still belong to the stored manifest.
    if (auto stored = storedManifest())
        m_sessionReads.emplace(std::move(stored->first), readBuffers(stored->second));
}

std::optional<std::pair<QByteArray, SessionManifest>> Workspace::storedManifest() const
{
    const auto data = m_defaults.dataForKey(manifestKey());
    if (!data)
        return std::nullopt;
    auto manifest = SessionManifest::fromData(*data);
    // Another version, or a manifest without panes, is treated like none at all, which sends
    // restoreDocuments to the path lists.
    if (!manifest || manifest->version != 1 || manifest->panes.isEmpty())
        return std::nullopt;
    return std::pair(*data, std::move(*manifest));
}

void Workspace::restoreDocuments()
{
    std::optional<std::pair<QByteArray, RestoredBufferReads>> started = std::exchange(m_sessionReads, std::nullopt);
    if (const auto stored = storedManifest()) {
        // Early reads are used only if the stored manifest is still byte for byte the one they
        // were started for; otherwise they are dropped and the files and backups read anew.
        const bool readsHold = started && started->first == stored->first;
        restore(stored->second, readsHold ? std::move(started->second) : readBuffers(stored->second));
        return;
    }
    // Without pane lists, the single list of paths under the session key is opened into whichever
    // pane is active.
    if (const auto panes = storedPaneLists())
        restore(*panes);
    else
        for (const QString &path : m_defaults.stringArrayForKey(sessionKey()).value_or(QStringList()))
            openRemembered(path);
    if (const auto active = m_defaults.stringForKey(sessionKey() + activeSubkey))
        if (EditorDocument *document = openDocument(QUrl::fromLocalFile(*active)))
            select(*document);
    // Applied after the active document, so the stored pane has the last word. An index outside
    // the present panes is ignored.
    const qint64 activePane = m_defaults.integerForKey(sessionKey() + activePaneSubkey);
    if (activePane >= 0 && activePane < m_groups.size())
        setActiveGroupID(m_groups.at(activePane).id);
}

std::optional<QList<QStringList>> Workspace::storedPaneLists() const
{
    const auto stored = m_defaults.arrayForKey(sessionKey() + panesSubkey);
    if (!stored || stored->isEmpty())
        return std::nullopt;
    QList<QStringList> panes;
    for (const QVariant &pane : *stored) {
        const std::optional<QStringList> paths = UserDefaultsCoercion::toStringList(pane);
        // One malformed pane rejects the whole list. Skipping just that one would shift the later
        // panes against their stored selections and the active pane index.
        if (!paths)
            return std::nullopt;
        panes << *paths;
    }
    return panes;
}

void Workspace::restore(const QList<QStringList> &panes)
{
    // Noted before growing. The window may need more panes while files are being opened, and then
    // goes back to the layout it came with.
    const SplitLayout layout = m_layout;
    growToFit(panes.size());
    const QStringList selections = m_defaults.stringArrayForKey(sessionKey() + paneSelectionSubkey).value_or(QStringList());
    for (qsizetype pane = 0; pane < panes.size() && pane < m_groups.size(); ++pane) {
        setActiveGroupID(m_groups.at(pane).id);
        for (const QString &path : panes.at(pane))
            openRemembered(path);
        // The selection comes after the pane's files are open, since selectInPane ignores a
        // document that the pane does not hold.
        if (pane < selections.size() && !selections.at(pane).isEmpty())
            if (EditorDocument *selected = openDocument(QUrl::fromLocalFile(selections.at(pane))))
                selectInPane(pane, selected->id());
    }
    setLayout(layout);
}

void Workspace::openRemembered(const QString &path)
{
    const QUrl url = m_bookmarks.resolving(QUrl::fromLocalFile(path));
    // A file that has been moved or deleted since is skipped without a message, so one missing
    // file does not hold up the launch.
    if (QFileInfo(url.toLocalFile()).isFile())
        open(url);
}

void Workspace::restore(const SessionManifest &manifest, RestoredBufferReads reads)
{
    growToFit(manifest.panes.size());
    const SplitLayout layout = m_layout;
    for (qsizetype pane = 0; pane < manifest.panes.size() && pane < m_groups.size(); ++pane) {
        setActiveGroupID(m_groups.at(pane).id);
        for (const QUuid &id : manifest.panes.at(pane)) {
            // A document may be a tab in several panes. It is restored for the first and only
            // inserted into the later ones, so its read is needed just once.
            if (document(id)) {
                insert(id, pane, std::nullopt);
                continue;
            }
            const std::optional<BufferSnapshot> buffer = manifest.buffer(id);
            std::optional<RestoredBufferReads::Read> read = reads.take(id);
            // Both the description and the read are needed. Without either the tab is left out,
            // and the other tabs are still restored.
            EditorDocument *restored = buffer && read ? restore(*buffer, std::move(*read)) : nullptr;
            if (!restored)
                continue;
            // Adding the document may already have put it in a pane. If that is this one, only its
            // place changes; if it is another, it moves here along with its editing session; if it
            // is in none, it is inserted.
            const QList<qsizetype> holding = groupIndices(id);
            if (holding.contains(pane)) {
                reorder(id, pane, std::nullopt);
            } else if (!holding.isEmpty()) {
                const QUuid from = m_groups.at(holding.first()).id;
                removeFromGroup(holding.first(), id);
                restored->moveSession(from, m_groups.at(pane).id);
                insert(id, pane, std::nullopt);
            } else {
                insert(id, pane, std::nullopt);
            }
        }
        if (pane < manifest.selection.size() && manifest.selection.at(pane))
            selectInPane(pane, *manifest.selection.at(pane));
    }
    setLayout(layout);
    // Raises the counter to the highest number brought back: with untitled 2 and 5 restored and
    // the counter at 0, it becomes 5, so the numbers in use are not given out again.
    for (const EditorDocument *document : std::as_const(m_documents))
        if (document->isUntitled())
            untitledCounter = std::max(untitledCounter, document->untitledNumber());
    // Set after the loop, which makes each pane active in turn.
    if (manifest.activePane >= 0 && manifest.activePane < m_groups.size())
        setActiveGroupID(m_groups.at(manifest.activePane).id);
    pruneSnapshots();
    m_symbols->refresh();
}

RestoredBufferReads Workspace::readBuffers(const SessionManifest &manifest) const
{
    QList<RestoredBufferReads::Request> requests;
    QSet<QUuid> asked;
    for (const QList<QUuid> &pane : manifest.panes)
        for (const QUuid &id : pane) {
            const std::optional<BufferSnapshot> buffer = manifest.buffer(id);
            // One request per document, however many panes show it. An id that the manifest does
            // not describe gets none.
            if (!buffer || asked.contains(id))
                continue;
            asked.insert(id);
            RestoredBufferReads::Request request{id, std::nullopt, false, buffer->hasUnsavedText};
            if (buffer->path) {
                request.url = m_bookmarks.resolving(QUrl::fromLocalFile(*buffer->path));
                // For a missing file only the backup can supply text, so no read of the file is
                // asked for. The URL stays in the request, and its file name can still serve as
                // the tab's name.
                request.readsFile = QFileInfo(request.url->toLocalFile()).isFile();
            }
            requests << request;
        }
    return RestoredBufferReads::start(std::move(requests), m_session->snapshots());
}

EditorDocument *Workspace::restore(const BufferSnapshot &buffer, RestoredBufferReads::Read read)
{
    const std::optional<QUrl> &url = read.url;
    // Moves the file's contents out of the read, so it may run only once; each branch below calls
    // it a single time. Null stands for a file that was not read or could not be opened.
    const auto openFile = [&]() -> std::unique_ptr<EditorDocument> {
        if (!read.file)
            return nullptr;
        auto opened = EditorDocument::open(*url, buffer.id, std::move(*read.file), read.stamp);
        return opened ? std::move(*opened) : nullptr;
    };

    std::unique_ptr<EditorDocument> restored;
    // The backup wins over the file. The document is still opened from the file first, so that it
    // stays tied to it, and the unsaved text is then laid over it.
    if (read.backup) {
        restored = openFile();
        if (!restored) {
            // The file is gone (or unreadable): the text comes back without it, under its name.
            restored = std::make_unique<EditorDocument>(buffer.id, buffer.untitledNumber,
                                                        LanguageRegistry::shared().language(buffer.languageID),
                                                        DocumentOrigin::editable());
            restored->setCustomName(buffer.name ? buffer.name : url ? std::optional(url->fileName()) : std::nullopt);
        }
        // Encoding and line ending may have been changed without saving, so with a backup they
        // come from the manifest. A document restored from its file alone keeps what was found
        // there.
        apply(buffer, *restored);
        restored->restoreText(*read.backup);
    } else {
        restored = openFile();
        if (!restored)
            return nullptr;
    }
    // Set once the text is in place, since bookmarks are line numbers in that text.
    restored->setBookmarkedLines(buffer.bookmarks);
    // The unique pointer gives up ownership here, and the workspace's document list holds the
    // document from the next line on.
    EditorDocument *added = restored.release();
    setDocuments(m_documents + QList<EditorDocument *>{added});
    observe(*added);
    return added;
}

void Workspace::apply(const BufferSnapshot &buffer, EditorDocument &document)
{
    // An encoding or line ending that is not recognized is skipped, and the document keeps the one
    // it has.
    if (const auto encoding = TextEncoding::encoding(buffer.encodingID))
        document.setEncoding(*encoding);
    if (const auto lineEnding = LineEndings::fromRawValue(buffer.lineEnding))
        document.setLineEnding(*lineEnding);
}

void Workspace::growToFit(qsizetype paneCount)
{
    // Three stored panes in a window with one switch it to the grid. A count beyond the grid
    // changes nothing; the loops that restore panes stop at the groups that exist.
    if (paneCount <= SplitLayouts::paneCount(SplitLayout::grid) && m_groups.size() < paneCount)
        setLayout(SplitLayout::grid);
}

void Workspace::selectInPane(qsizetype groupIndex, const QUuid &documentID)
{
    if (groupIndex < 0 || groupIndex >= m_groups.size() || !m_groups.at(groupIndex).documentIDs.contains(documentID))
        return;
    QList<EditorGroup> groups = m_groups;
    groups[groupIndex].selectedID = documentID;
    // Works on a copy and sets it only if something differs, so selecting the tab that is already
    // selected causes no update.
    if (groups != m_groups)
        setGroups(groups);
}

void Workspace::restoreWorkspaceFolder()
{
    // The choices are tried in order: the workspace file, the remembered folder, the older folder
    // key, then the documents directory. The first that can be restored ends the search.
    if (const auto file = m_defaults.stringForKey(m_folders->workspaceFileKey())) {
        if (m_folders->restoreWorkspaceFile(m_bookmarks.resolving(QUrl::fromLocalFile(*file))))
            return;
        // Unreadable, or no folder of it exists any more: the remembered folder stands in.
        m_defaults.removeObject(m_folders->workspaceFileKey());
    }
    std::optional<QString> remembered = m_defaults.stringForKey(m_folders->workspaceFolderKey());
    if (!remembered)
        remembered = m_defaults.stringForKey(sessionKey() + folderSubkey);
    if (remembered && m_folders->restoreFolderRoot(m_bookmarks.resolving(QUrl::fromLocalFile(*remembered))))
        return;
    // A workspace made without a documents directory, such as the detached one, simply stays
    // without a folder.
    if (!m_documentsDirectory || !m_folders->restoreFolderRoot(QUrl::fromLocalFile(*m_documentsDirectory)))
        return;
    // A first start: the main window opens on the Documents folder with the tree in view.
    if (!remembered && m_scope == WindowScope::main()) {
        // A remembered folder that could not be opened does not count as a first start, because
        // `remembered` still holds its path. The sidebar then stays as the user left it.
        setSidebarPanel(SidebarPanel::files());
        m_chrome->setShowSidebar(true);
        m_chrome->persist();
    }
}
