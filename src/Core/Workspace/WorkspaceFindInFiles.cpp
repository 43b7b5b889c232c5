/*
 * Ties the find bar and the search across files to the window's folders, panes and open documents.
 * Signals from the search model open hits, show the results and reload rewritten files, while
 * changes to the workspace folders flow back into the model as search roots and exclusions.
 * Documents are matched to files by canonical path, both when telling the model which files have
 * unsaved edits and when reloading after a replace.
 */
#include "Core/Workspace/Workspace.h"

#include "Core/Documents/DocumentSession.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Find/BufferFind.h"
#include "Core/Find/FindInFilesModel.h"
#include "Core/Find/FindState.h"
#include "Core/Find/PathKey.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/WindowChrome.h"
#include "Platform/FilePaths.h"
#include "Platform/MainThread.h"

#include <QFileInfo>
#include <QPointer>

void Workspace::wireFindInFiles()
{
    // The model gets a callback and not a finished set, so it can ask for the unsaved files as
    // they stand at that moment.
    m_findInFiles = new FindInFilesModel(*m_find, m_alerts, [this] { return dirtyOpenPaths(); }, this);
    connect(m_findInFiles, &FindInFilesModel::changed, this, &Workspace::changed);
    connect(m_findInFiles, &FindInFilesModel::folderNeeded, m_folders, &WindowFolders::openFolderPanel);
    connect(m_findInFiles, &FindInFilesModel::resultsPanelRequested, this, &Workspace::showResultsPanel);
    connect(m_findInFiles, &FindInFilesModel::openRequested, this,
            [this](const FileSearchHit &hit) { open(hit); });
    connect(m_findInFiles, &FindInFilesModel::filesRewritten, this, &Workspace::reloadCleanDocuments);
    connect(m_findInFiles, &FindInFilesModel::folderContentsChanged, m_folders, &WindowFolders::refreshFolderTree);
    // New workspace roots make an earlier limit to one folder meaningless, so it is lifted.
    connect(m_folders, &WindowFolders::rootsReplaced, m_findInFiles, [this] { m_findInFiles->setRootOverride(std::nullopt); });
    // The three signals must have the same signature to share one list. Each of them leads to a
    // full rebuild of roots, description and exclusions.
    for (auto signal : {&WindowFolders::workspaceFoldersChanged, &WindowFolders::workspaceNameChanged,
                        &WindowFolders::workspaceFileChanged})
        connect(m_folders, signal, this, &Workspace::updateFindInFilesFolders);
}

void Workspace::updateFindInFilesFolders()
{
    FindInFilesModel::Folders folders;
    for (const WorkspaceFolder &folder : m_folders->workspaceFolders())
        folders.roots << folder.url;
    folders.description = m_folders->workspaceScopeDescription();
    folders.exclusions = m_folders->workspaceFileExclusions + m_folders->workspaceSearchExclusions;
    folders.exclusions.removeDuplicates();
    m_findInFiles->setFolders(std::move(folders));
}

void Workspace::showFind(bool replace, SearchScope scope)
{
    FindState &find = *m_find;
    find.setScope(scope);
    find.setShowsReplace(replace);
    find.setVisible(true);
    if (EditorDocument *document = activeDocument()) {
        // A document can have a session in several panes; the selection that counts is the one in
        // the active pane.
        const DocumentSession *session = document->session(m_activeGroupID);
        // A selection that does not qualify leaves the previous query in place.
        if (session && BufferFind::seedsQuery(session->selectedRange())) {
            if (const auto selected = document->textStorage().substring(session->selectedRange()))
                find.setQuery(*selected);
        }
    }
    // A counter and not a flag: each call changes the value, so the field is asked to take the
    // focus even if the bar was already visible.
    find.setFocusRequests(find.focusRequests() + 1);
}

void Workspace::showResultsPanel()
{
    setSidebarPanel(SidebarPanel::results());
    m_chrome->setShowSidebar(true);
    m_chrome->persist();
}

void Workspace::showFindInFiles(const std::optional<QUrl> &root)
{
    std::optional<QUrl> limit;
    // A root that is a file or no longer exists gives no limit. The empty value is still passed
    // on, which clears a limit left from an earlier search.
    if (root && QFileInfo(FilePaths::localPath(*root)).isDir())
        limit = root;
    m_findInFiles->setRootOverride(limit);
    showFind(false, SearchScope::inFiles);
    if (!m_folders->folderRoot())
        m_folders->openFolderPanel();
    if (!AppSettings::shared().useFindDialog())
        showResultsPanel();
}

QSet<QString> Workspace::dirtyOpenPaths() const
{
    QSet<QString> paths;
    for (const EditorDocument *document : m_documents) {
        // Untitled documents have no file that a search could rewrite, so they are left out.
        if (document->url() && document->isDirty())
            paths.insert(PathKey::canonicalPath(*document->url()));
    }
    return paths;
}

void Workspace::reloadCleanDocuments(const QSet<QString> &paths)
{
    // The files were just rewritten, so a reload that fails is news: the tab keeps the old text
    // while its file holds the new one, and the person is told which tabs those are.
    QStringList failures;
    for (EditorDocument *document : std::as_const(m_documents)) {
        // A tab with unsaved edits is passed over, since reloading would throw the edits away.
        if (!document->url() || document->isDirty() || !paths.contains(PathKey::canonicalPath(*document->url())))
            continue;
        if (std::expected<void, TextFileError> reloaded = reload(*document); !reloaded)
            failures << QStringLiteral("Could not reload “%1”.\n").arg(document->displayName()) + reloaded.error().message;
    }
    if (failures.isEmpty())
        return;
    // Once the replace has told its totals, not over a status that still says it is replacing.
    MainThread::post([self = QPointer<Workspace>(this), message = failures.join(QStringLiteral("\n\n"))] {
        if (self)
            self->presentError(message);
    });
}

EditorDocument *Workspace::open(const FileSearchHit &hit)
{
    EditorDocument *document = open(QUrl::fromLocalFile(hit.path));
    if (!document)
        return nullptr;
    // The editor's text has one "\n" where the file may have "\r\n": the editor's range is the one.
    const TextRange range = hit.editorRange;
    // The text may still be loading, so the selection waits for it. The range is captured by value
    // because the hit may be gone by then, and the guarded pointer covers a window closed in the
    // meantime.
    document->whenLoaded([self = QPointer<Workspace>(this), range] {
        MainThread::post([self, range] {
            if (!self)
                return;
            if (EditorDocument *active = self->activeDocument())
                if (DocumentSession *session = active->session(self->m_activeGroupID))
                    session->select(range);
        });
    });
    return document;
}
