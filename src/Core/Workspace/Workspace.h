#pragma once

#include "Core/Agent/ClaudeCodeSetup.h"
#include "Core/Agent/WindowAgent.h"
#include "Core/Agent/CommandLineAgent.h"
#include "Core/Documents/VirtualSource.h"
#include "Core/Find/FileSearchHit.h"
#include "Core/Find/SearchScope.h"
#include "Core/Folders/WindowFolders.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Core/Panes/EditorGroup.h"
#include "Core/Panes/PreviewMode.h"
#include "Core/Panes/SplitLayout.h"
#include "Core/Panes/TabDragState.h"
#include "Core/Plugins/PluginContextTarget.h"
#include "Core/Plugins/PluginInstallError.h"
#include "Core/Plugins/PluginPreviewProvider.h"
#include "Core/Preview/PreviewNode.h"
#include "Core/Session/SessionManifest.h"
#include "Core/Terminals/NewTerminalResolution.h"
#include "Core/TextFiles/SavedTextFile.h"
#include "Core/TextFiles/TextFileError.h"
#include "Core/TextFiles/TextFileIO.h"
#include "Core/Window/Alert.h"
#include "Core/Window/ApplicationPresenters.h"
#include "Core/Window/SidebarPanel.h"
#include "Core/Window/TextPrompt.h"
#include "Core/Window/WindowAlertPresenter.h"
#include "Core/Window/WindowFilePanelPresenter.h"
#include "Core/Window/WindowTextPromptPresenter.h"
#include "Core/Window/WindowScope.h"
#include "Core/Workspace/DocumentIndex.h"
#include "Core/Workspace/ExternalOpeningQueue.h"
#include "Core/Workspace/RestoredBufferReads.h"
#include "Core/Workspace/WorkspaceRegistry.h"
#include "Platform/FileOperationError.h"
#include "Platform/NextTurn.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <functional>
#include <memory>
#include <optional>

class AlertPresenter;
class BookmarkLibrary;
struct BookmarkItem;
class BookmarkStore;
class DocumentSession;
class EditorContextServer;
class EditorDocument;
class FilePanelPresenter;
class FindInFilesModel;
class FindState;
class PluginManager;
class QTimer;
class SessionSnapshotStore;
class SymbolList;
struct PluginTerminalRequest;
struct PluginCatalogItem;
struct RecommendedPlugin;
class DockTerminals;
class TerminalController;
struct WorkspaceFolder;
class TerminalSession;
class TextPromptPresenter;
class UserDefaults;
class WindowChrome;
class WindowEditorTools;
class WindowSession;
class WindowPlugins;

// The model of one editor window and the root that holds its parts: its documents and panes,
// root folders, side panels, panel layout, the models of its find in files, symbol list and
// session, and the handles of its terminals, agent, editor tools and plug-ins, with the
// user-defaults keys its session is kept under. Main thread only. Two windows never share
// any of this; what all windows share (bookmarks, the bookmark library, the backup folder) is
// handed in.
class Workspace : public QObject {
    Q_OBJECT

public:
    // Who besides the user may be writing files under the window's folders.
    enum class ExternalWriter { terminal, agent };
    // A plug-in's virtual buffer was refused as too large.
    struct VirtualError {
        // Longer texts than this are refused, in UTF-16 units.
        static constexpr qint64 lengthLimit = 4'194'304;
        qint64 tooLargeLength = 0;
        QString message() const;
    };

    Workspace(UserDefaults &defaults, std::optional<QString> documentsDirectory,
              std::unique_ptr<SessionSnapshotStore> snapshots, BookmarkStore &bookmarks,
              BookmarkLibrary &bookmarkLibrary, const WindowScope &scope, const ApplicationPresenters &presenters = {},
              QObject *parent = nullptr);
    ~Workspace() override;

    // The user's Documents folder, or none when the desktop names none that exists.
    static std::optional<QString> defaultDocumentsDirectory();

    // --- Documents and panes --------------------------------------------------------------
    const QList<EditorDocument *> &documents() const { return m_documents; }
    // The workspace becomes the parent of every document in the list.
    void setDocuments(const QList<EditorDocument *> &documents);
    const QList<EditorGroup> &groups() const { return m_groups; }
    void setGroups(const QList<EditorGroup> &groups);
    QUuid activeGroupID() const { return m_activeGroupID; }
    void setActiveGroupID(const QUuid &id);
    SplitLayout layout() const { return m_layout; }
    TabDragState &tabDrag() { return m_tabDrag; }
    qint64 untitledCounter = 0;
    QHash<QUuid, QUuid> documentsLastHosted;
    bool isShowingWelcome() const { return m_isShowingWelcome; }
    void setShowingWelcome(bool showing);

    // --- Lookups ---------------------------------------------------------------------------
    // The index of the active pane; 0 when no pane has the active id.
    qsizetype activeGroupIndex() const;
    EditorDocument *document(const QUuid &id) const;
    QList<EditorDocument *> documents(const EditorGroup &group) const;
    // The active pane's selected document when it is open, else that pane's first document.
    EditorDocument *activeDocument() const;
    bool hasUnsavedChanges() const;
    // The open document whose file is `url`, compared by canonical path.
    EditorDocument *openDocument(const QUrl &url) const;

    // --- Folders and side panels -----------------------------------------------------------
    // The root folders, their workspace file and the folder tree's state.
    [[nodiscard]] WindowFolders &folders() const { return *m_folders; }
    const SidebarPanel &sidebarPanel() const { return m_sidebarPanel; }
    void setSidebarPanel(const SidebarPanel &panel);
    const std::optional<SidebarPanel> &rightPanel() const { return m_rightPanel; }
    void setRightPanel(const std::optional<SidebarPanel> &panel);

    // --- Find and symbols ------------------------------------------------------------------
    FindState &find() const { return *m_find; }
    [[nodiscard]] FindInFilesModel &findInFiles() const { return *m_findInFiles; }
    // The symbols of the active document, which the window keeps told which one that is.
    [[nodiscard]] SymbolList &symbols() const { return *m_symbols; }

    // --- Find in files (WorkspaceFindInFiles.cpp) -------------------------------------------
    // Opens the find interface in `scope` with or without the replace row, takes a short
    // selection of the active editor as the query and asks the interface to take the keyboard.
    void showFind(bool replace, SearchScope scope);
    // Opens find in files, limited to `root` when that is an existing folder (anything else
    // lifts the limit); asks for a folder when the window has none, and shows the results
    // panel unless the find dialog is in use.
    void showFindInFiles(const std::optional<QUrl> &root);
    // Opens the result's file and selects the match once the editor shows it; what the find
    // in files model's `openRequested` does.
    EditorDocument *open(const FileSearchHit &hit);

    // --- Layout, terminals, agent, tools, plug-ins ------------------------------------------
    WindowChrome &chrome() const { return *m_chrome; }
    // The terminal fills the window's height.
    bool isEditorAreaCollapsed() const;
    TerminalController &terminals() const { return *m_terminals; }
    // The window's plug-ins, loaded once the window has first painted (WorkspacePlugins.cpp).
    PluginManager &plugins() const;
    WindowAgent &windowAgent() const { return *m_agent; }
    ClaudeConversation &agent();
    bool didLoadAgent() const { return m_agent->didLoad(); }
    void toggleClaudeAgent();
    void startAgentIfSetTo();
    ClaudeConversation::State agentState() const { return m_agentState; }
    // The window's editor-tools server, made on first use.
    EditorContextServer &editorContext();
    // The socket agents reach the window's tools on, binding it on demand; none while the tools
    // are off or cannot listen.
    std::optional<QString> editorContextSocketPath();
    // Why the tools could not listen when last switched on; none after any other switch.
    std::optional<QString> editorToolsFailure;
    // The window's switch of its editor tools (WorkspaceAgentSetup.cpp), kept in its user
    // defaults; on unless set. Setting it binds or stops the server and announces the change.
    bool editorToolsEnabled() const;
    void setEditorToolsEnabled(bool enabled);
    // True while an editor tool runs for an agent on the main thread.
    bool isRunningAgentTool = false;
    // The right dock's command-line agents in their terminals.
    DockTerminals &dockTerminals() const { return *m_dockTerminals; }
    bool offersClaudeCodeSetup() const;
    void setOffersClaudeCodeSetup(bool offers);
    bool agentIsBusy() const { return m_agentIsBusy; }
    double agentSpentUSD() const { return m_agentSpentUSD; }

    // --- Outside writers -------------------------------------------------------------------
    QSet<ExternalWriter> externalWriters;
    // Runs while an outside writer is active; stopped with the window.
    QTimer *externalChangeTimer = nullptr;

    // --- Identity and session --------------------------------------------------------------
    const WindowScope &scope() const { return m_scope; }
    WorkspaceRegistry *registry() const { return m_registry; }
    void setRegistry(WorkspaceRegistry *registry) { m_registry = registry; }
    bool wasRestoredFromLastSession = false;
    UserDefaults &defaults() const { return m_defaults; }
    const std::optional<QString> &documentsDirectory() const { return m_documentsDirectory; }
    // The backup store and timing, and the manifests waiting for their backups.
    [[nodiscard]] WindowSession &session() const { return *m_session; }
    BookmarkStore &bookmarks() const { return m_bookmarks; }
    BookmarkLibrary &bookmarkLibrary() const { return m_bookmarkLibrary; }
    std::function<void()> closeWindow;
    QString sessionKey() const { return m_scope.key(QStringLiteral("openDocumentPaths")); }
    QString manifestKey() const { return m_scope.key(QStringLiteral("sessionManifest")); }
    QString layoutKey() const { return m_scope.key(QStringLiteral("editorLayout")); }
    bool hasSettledSession = false;

    // --- Alerts and focus ------------------------------------------------------------------
    // Where this window's alerts go; without one, the application's.
    void setAlertPresenter(AlertPresenter *presenter) { m_alerts.setWindowPresenter(presenter); }
    WindowAlertPresenter &alerts() { return m_alerts; }
    // A warning titled with the product name, holding `message`, with "OK".
    void presentError(const QString &message);
    void presentInformation(const QString &title, const QString &detail);
    // Asks `alert` and returns the chosen button's index; 0 when nobody can be asked.
    int ask(const Alert &alert);
    // The active document's editor in the active pane takes the keyboard, unless the terminal
    // fills the window.
    void focusEditor();
    // The same, once the event loop has placed a pane that just became active.
    void focusEditorInActiveGroup();

    // --- Panes and tabs (WorkspacePanes.cpp) ---------------------------------------------
    // Panes are known by id; an index names a place in `groups()` and changes when panes are
    // folded away. Operations that find nothing to act on do nothing, without a word.

    // The panes become as many as the layout shows: new ones are empty, and the tabs of each
    // surplus pane move, with their editor sessions, to the end of the last kept pane.
    void setLayout(SplitLayout layout);
    // One split step (see `SplitLayouts::nextSplit`): the active document is shown also in the
    // new last pane, which becomes active.
    void splitEditor();
    // Activates the pane `offset` places away, wrapping around, and focuses its editor.
    void focusGroup(qsizetype offset);
    // Shows the tab `offset` places from the active pane's selected tab, wrapping around.
    void selectTab(qsizetype offset);
    // Shows the active pane's tab at the 1-based `number`; any other number does nothing.
    void selectTabNumber(qsizetype number);
    // Moves the active document, with its session, to the pane `offset` places away, wrapping
    // around; a window with one pane splits first.
    void moveActiveTab(qsizetype offset);
    void activateGroup(qsizetype index);
    void activate(const EditorGroup &group);
    // Shows a document in a pane that holds it (the active pane first), else in the active pane.
    void select(EditorDocument &document);
    // Shows an open document also in the pane at `groupIndex`, selected there.
    void clone(const QUuid &documentID, qsizetype groupIndex);
    // The one way a tab is placed in a pane: added when no pane holds it, reordered within its
    // pane, or taken out of its source pane together with its editor session. `from` is the
    // pane the tab sits in as far as the caller knows; a pane that does not hold it (the panes
    // changed meanwhile) counts as not knowing. `at` is the tab position, none for the end.
    void move(const QUuid &documentID, std::optional<qsizetype> from, qsizetype toGroupIndex,
              std::optional<qsizetype> at);
    // Tab-list primitives of one pane. `insert` adds the tab unless present (position clamped,
    // none for the end) and selects it; `reorder` moves it to a position (none for the last)
    // without changing the selection; `removeFromGroup` takes it out, passing the selection to
    // the tab that takes its place, else the new last tab. They do not move sessions.
    void insert(const QUuid &documentID, qsizetype groupIndex, std::optional<qsizetype> at);
    void reorder(const QUuid &documentID, qsizetype groupIndex, std::optional<qsizetype> to);
    void removeFromGroup(qsizetype groupIndex, const QUuid &documentID);
    // Every pane that holds the document, ascending.
    QList<qsizetype> groupIndices(const QUuid &documentID) const;
    // The active pane when it holds the document, else the first that does.
    std::optional<qsizetype> groupIndex(const QUuid &documentID) const;
    // The session through which a document is edited: the active pane's for the active
    // document, else its first, else one for no pane.
    DocumentSession *editorSession(EditorDocument &document);
    // A pane's editor host placed `session` in pane `paneID`. A pane that starts showing
    // another document gives its editor the keyboard (true); showing the same one again does not.
    bool noteEditorHosted(DocumentSession &session, const QUuid &documentID, const QUuid &paneID);
    // A pane's editor took the keyboard: its pane becomes active and selects its document.
    void noteEditorFocused(DocumentSession &session);
    // Hooks a document that joins the window: its new sessions get the window's pane state,
    // and its changes are announced as the window's, at most once per event-loop turn.
    void observe(EditorDocument &document);

    // --- Back and forward, preview mode (WorkspaceNavigation.cpp) ---------------------------
    // Back and Forward step through the active pane's history; whether the places they reach
    // can still be shown is found out on the way.
    bool canGoBack() const;
    bool canGoForward() const;
    // Shows the nearest earlier (later) place of the active pane's history that can still be
    // shown, in the active pane; a closed document comes back from its file. Places passed on
    // the way that cannot be shown are dropped from the history.
    void goBack();
    void goForward();

    // The preview a plug-in offers for a document, or for the active document.
    std::optional<PluginPreviewProvider> previewProvider(const EditorDocument &document) const;
    std::optional<PluginPreviewProvider> activePreviewProvider() const;
    // How the active pane shows the active document; the source text without a preview.
    PreviewMode activePreviewMode() const;
    // Switches the active pane's mode for the active document and remembers it, for every
    // window, as the mode its kind of document opens in.
    void setPreviewMode(PreviewMode mode);
    // The mode a new editor session of `document` starts in: the one last chosen for its
    // kind of preview, else the source text.
    PreviewMode openingPreviewMode(const EditorDocument &document) const;
    // Once the window's plug-ins have first loaded: the sessions made before, which could not
    // know their previews, switch to the mode their kind of document opens in.
    void openPreviewsOfLoadedPlugins();
    // The preview blocks of the document's current text; one plain paragraph saying so when
    // the provider's plug-in is no longer loaded.
    QList<PreviewNode> renderPreview(const EditorDocument &document, const PluginPreviewProvider &provider);

    // --- Opening files and new documents (WorkspaceOpening.cpp) ------------------------------
    // A file larger than this many bytes opens only when the user says so.
    static constexpr qint64 largeFileThreshold = TextFileIO::largeFileThreshold;
    // Files of more bytes than this are read and decoded on a worker while their tab shows.
    // Below it the read costs less than the hand-over that follows it, which the window waits
    // for either way; so only the files that needed "Open Anyway" go to the worker.
    static constexpr qint64 backgroundReadThreshold = largeFileThreshold;
    // A new, empty, clean buffer without a file, numbered after the window's last one, shown in
    // the active pane. Without `language`, plain text.
    EditorDocument *newDocument(const std::optional<LanguageDefinition> &language = std::nullopt);
    // Opens one URL: a vault file goes to the vault, a folder becomes the window's folder, a
    // ".code-workspace" file its workspace, and a file its document, shown in the active pane
    // (the one already open when the window has it). The document shown, or none when the URL
    // was not a file, was refused or failed; failures are reported to the user.
    EditorDocument *open(const QUrl &url);
    // URLs from outside the window: folders and workspace files first, then every file in turn,
    // through the window's `ExternalOpeningQueue` (the first few at once, the rest a batch per
    // turn).
    void openExternal(const QList<QUrl> &urls);
    // Whether files from outside are still to open.
    bool isOpeningExternal() const { return m_externalOpening->isOpening(); }
    // Forgets the files from outside still to open: the window closes or lets them all go.
    void cancelExternalOpening() { m_externalOpening->cancel(); }
    // Asks for files and opens each one chosen.
    void openPanel();
    // Shows an open document in the active pane, adding a tab there when it has none.
    void showInActivePane(EditorDocument &document);
    // A read-only buffer for `source`: the open one with the same source is refreshed in place,
    // else a new one joins the active pane. Texts longer than `VirtualError::lengthLimit` are
    // refused.
    [[nodiscard]] std::expected<EditorDocument *, VirtualError>
    openVirtual(const VirtualSource &source, const QString &name, const QString &text,
                const std::optional<LanguageDefinition> &language = std::nullopt);
    // Where this window's open and save panels go; without one, the application's; without
    // that, every panel counts as cancelled.
    void setFilePanelPresenter(FilePanelPresenter *presenter) { m_filePanels.setWindowPresenter(presenter); }
    // Who opens vault files; the vault installs itself here.
    static void setVaultOpener(std::function<void(const QUrl &vault)> opener);
    // Whether `path` names an encrypted vault (".halvenorvault" in any case), which only the
    // vault opens: never a plug-in, a link or an agent's tool.
    static bool isVaultFile(const QString &path);

    // --- Saving, reverting and comparing with disk (WorkspaceSaving.cpp) ---------------------
    // Kept lines around each change when a buffer is compared with its file.
    static constexpr qsizetype comparisonContext = 3;
    // Writes the document to its file, or asks where for one without a file. True when the file
    // was written; false for no document, a cancelled panel, a refused or failed write (failures
    // are reported), or when the user kept a file that changed on disk.
    bool save(EditorDocument *document);
    // The Save command: as `save`, but a document with a file of its own is written on a worker
    // while editing goes on (EditorDocument::saveInBackground), and a failure is reported once
    // it is known. Whoever must know that the file holds the text (closing) calls `save`.
    void saveInBackground(EditorDocument *document);
    // Asks for a file and writes the document there.
    bool saveAs(EditorDocument *document);
    // Every modified editable document: in place, or through a save panel without a file.
    void saveAll();
    // Asks, then replaces the buffer with its file's text.
    void revert(EditorDocument *document);
    // The differences from the file on disk to the buffer, shown as a read-only diff document;
    // none when there is nothing to show (no file, no difference, a failure, reported).
    EditorDocument *compareWithFileOnDisk(EditorDocument *document);

    // --- Closing tabs and forgetting documents (WorkspaceClosing.cpp) ------------------------
    // Asks about unsaved changes ("Save", "Don’t Save", "Cancel"); true to go on closing.
    bool confirmClose(EditorDocument &document);
    // Removes the document from every pane and from the window, without asking: its sessions
    // end, its backup goes, and Back/Forward places keep only its file.
    void forget(EditorDocument &document);
    // Closes the document's tab in one pane; the document leaves the window with its last tab,
    // and only then is the user asked. False when the user cancelled.
    bool closeTab(EditorDocument &document, qsizetype paneIndex);
    // Every other tab of the pane, one by one; a cancelled one stays and the rest go on.
    void closeOthersInPane(EditorDocument &keeping, qsizetype paneIndex);
    // Every document, the last first; stops at the first refusal and returns false.
    bool closeAll();
    // Every other document; a refusal keeps that one and the rest go on.
    void closeOthers(EditorDocument &keeping);
    // Every document without unsaved changes.
    void closeSaved();
    // Names an untitled tab; false (nothing changed) for a document with a file or a blank name.
    bool rename(EditorDocument &document, const QString &name);

    // --- Outside writers and changes on disk (WorkspaceExternalChanges.cpp) ------------------
    // How often clean documents are compared with their files while an outside writer runs.
    static constexpr int externalChangeIntervalMs = 1500;
    // Starts the reload timer with the first active writer, stops it with the last.
    void noteExternalWriter(ExternalWriter writer, bool isActive);
    // Every clean document whose file changed on disk reads it again, without asking.
    void reloadCleanDocumentsChangedOnDisk();
    // The silent reload, then one question for each modified document whose file changed.
    void checkForExternalChanges();
    // The document's file is still there and is no longer the one it last read or wrote. A
    // file that went away is no change: there is nothing to read, and a save makes it again.
    static bool fileChangedOnDisk(const EditorDocument &document);

    // --- Session save and restore, backups (WorkspaceSession.cpp) -----------------------------
    // Brings back what the window showed in the last run: its folder, its layout and (when
    // sessions are kept) its documents, from the manifest or else from the path lists. Ends
    // with `hasSettledSession` set, on every path.
    void restoreSession();
    // Starts reading, on worker threads, what `restoreSession` will need of the disk for the
    // stored manifest's buffers; the restore waits for the reads or, when the manifest changed
    // in between, reads again.
    void beginSessionReads();
    // At quitting: writes the layout and the path lists, backs up unsaved text and stores the
    // manifest, and returns only once all of it is on its way to disk.
    void persistSession();
    // No folder, no document with a file and no modified untitled document: nothing to keep.
    bool holdsNothing() const;
    // The backup pass: hands every buffer that needs a backup to the snapshot store, stores the
    // manifest once those backups are on disk, and prunes when every window has settled.
    void backUpSession();
    // An editable buffer without a file, or with unsaved changes.
    static bool needsBackup(const EditorDocument &document);
    // Forgets every key the window's session and layout were kept under: for a window that
    // closes while others stay open. Its backups go with the next prune.
    void discardPersistedSession();

    // --- Sidebar and dock (WorkspaceSidebar.cpp) ---------------------------------------------
    // The right dock's panels: the agent, the two command-line agents, then the right-side
    // panels of loaded plug-ins. Never empty.
    QList<SidebarPanel> rightDockPanels() const;
    // Takes a terminal that fills the window back to its own height, so that a document picked
    // in the sidebar can be seen; true when it did.
    bool leaveTerminalFullHeightForSidebarChoice();
    // An ordinary document (not a plug-in's buffer) with a file, which the bookmarks can hold.
    static bool canBookmark(const EditorDocument *document);
    // The document's file is in the bookmark library.
    bool isBookmarked(const EditorDocument *document) const;
public:
    // --- Bookmarks (WorkspaceBookmarks.cpp) ----------------------------------------------------
    // The bookmark of the document's file added or removed; true only when one was added. False
    // for a document that cannot be bookmarked.
    bool toggleBookmark(EditorDocument *document);
    // The same for the active document; a bookmark added shows the bookmarks panel.
    void toggleBookmarkForActiveDocument();
    // Shows the sidebar on its bookmarks panel and keeps the layout.
    void showBookmarksPanel();
    // Opens a file bookmark as File ▸ Open would; a file that is gone is explained and the
    // bookmark left in place. None for a folder.
    EditorDocument *openBookmark(const BookmarkItem &item);
    // The file bookmarks at any depth below `item`, not counting itself.
    static qsizetype bookmarkedFileCount(const BookmarkItem &item);
    // Asks for a name and adds a bookmark folder at the end of the root or of `parent`.
    void promptToAddBookmarkFolder(const std::optional<QUuid> &parent);
    // Asks for a new name of a bookmark or bookmark folder.
    void promptToRenameBookmark(const BookmarkItem &item);
    // Removes the item; a folder holding file bookmarks is removed only when the user agrees.
    void removeBookmark(const BookmarkItem &item);
    // Asks, then empties the bookmark tree.
    void promptToRemoveAllBookmarks();
    // The question `removeBookmark` asks; none when it would not ask.
    static std::optional<Alert> bookmarkRemovalQuestion(const BookmarkItem &item);
    // The shared library refused an edit: the window in front says why, once.
    void noteBookmarkEditRefused(const QString &message);

public:
    // --- Items of the folder tree (WorkspaceFileOperations.cpp) ---------------------------------
    // What is done to files and folders in the tree moves, closes or reopens the documents,
    // find in files results and bookmarks that name them, so it is done here, where all of them
    // meet.

    // Opens a file chosen in the tree; a terminal that fills the window gives the editor room
    // and the keyboard.
    void openFromSidebar(const QUrl &file);
    // What "Move to Trash…" acts on: the tree's selected item while the tree has the keyboard.
    std::optional<QUrl> sidebarItemToTrash();
    // Asks, naming the tabs that will close and the unsaved ones among them, then trashes.
    void promptToDeleteSidebarItem(const QUrl &url);
    // The question `promptToDeleteSidebarItem` asks; none when it would not ask.
    std::optional<Alert> trashQuestion(const QUrl &url) const;
    static bool canCreateSidebarItem(const QUrl &folder);
    static bool isValidItemName(const QString &name);
    static bool urlsReferToSameItem(const QUrl &a, const QUrl &b);
    // Whether `item` is `folder` or lies inside it, by canonical path.
    static bool liesAtOrUnder(const QUrl &item, const QUrl &folder);
    // The open documents whose file is the item or lies inside it.
    QList<EditorDocument *> documentsAffected(const QUrl &item) const;
    // Those that close when the item goes to the Trash: for a link, the ones opened through it.
    QList<EditorDocument *> documentsTrashedWith(const QUrl &item) const;

    void putSidebarItemOnClipboard(const QUrl &url, WindowFolders::SidebarClipboardItem::Operation operation);
    bool canPasteSidebarItem(const QUrl &folder);
    // True when the item was pasted or already was there.
    bool pasteSidebarItem(const QUrl &folder);
    // Tree items are moved, items from elsewhere copied. True when any went in.
    bool dropSidebarItems(const QList<QUrl> &urls, const QUrl &folder);
    // A path put on the clipboard as text; the tree's own item is forgotten.
    void copyPathToClipboard(const QString &path);
    std::optional<QUrl> createFile(const QString &name, const QUrl &folder);
    std::optional<QUrl> createFolder(const QString &name, const QUrl &folder);
    // Ask for a name, create, and (for a file) open it.
    std::optional<QUrl> promptToCreateFile(const QUrl &folder);
    std::optional<QUrl> promptToCreateFolder(const QUrl &folder);
    bool renameSidebarItem(const QUrl &url, const QString &name);
    void promptToRenameSidebarItem(const QUrl &url);
    // Asks for a new tab name of an untitled document; nothing for one with a file.
    void promptToRename(EditorDocument *document);
    bool moveSidebarItemToTrash(const QUrl &url);

    // Where this window's text prompts go; without one, the application's.
    void setTextPromptPresenter(TextPromptPresenter *presenter) { m_textPrompts.setWindowPresenter(presenter); }
    // None when cancelled or when nobody can be asked.
    std::optional<QString> askForText(const TextPrompt &prompt);

public:
    // --- Panels from the menus (editview; WorkspaceChrome.cpp) ---------------------------------
    // Shows or hides the right dock; the first time, it shows the first of its panels, the
    // agent's.
    void toggleRightDock();

    // --- Terminals (WorkspaceTerminals.cpp) ------------------------------------------------
    // How long a new shell gets before text is typed into it.
    static constexpr int newTerminalTypingDelayMs = 800;
    // Shows the panel and focuses its terminal, or hides it and focuses the editor.
    void setTerminalVisible(bool visible);
    // Shows the panel, then starts a terminal or lets the panel ask what it is bound to.
    void newTerminal();
    // Shows the panel and focuses its terminal; hides it when a terminal already has the
    // keyboard or the panel is asking what to bind one to.
    void toggleTerminal();
    void toggleTerminalFullHeight();
    // Focuses the next pane of the split on screen.
    void focusNextTerminalPane();
    // Moves the session's pane within its group; the session gets the keyboard either way.
    void moveTerminalPane(TerminalSession &session, qsizetype offset);
    // Closes the terminal; the panel hides with the last one.
    void closeTerminal(TerminalSession &session);
    // Ends every terminal of the window, the right dock's too, as it closes or the
    // application quits. New ones can be made afterwards.
    void shutDownTerminals();
    // The right dock's agent terminals: Claude Code's, then Codex's.
    QList<TerminalSession *> dockTerminalSessions() const;
    // Shows a terminal and types "claude" into it, so that the user signs in there.
    void signInToClaudeCode();
    // Starts or reuses the plug-in's terminal and types the request's commands into it; none
    // means done.
    std::optional<QString> runInTerminal(const PluginTerminalRequest &request);

    // --- Plug-ins (WorkspacePlugins.cpp) -------------------------------------------------------
    // A right-dock panel that is no longer offered is cleared; with none shown, the first
    // offered one shows. After every reload of the plug-ins.
    void reconcileRightDock();
    // What a plug-in's context-menu item may act on for a tab: the document's file; none for
    // untitled documents and plug-in buffers.
    static std::optional<PluginContextTarget> pluginContextTarget(const EditorDocument &document);
    // Runs a Plugins-menu command on the active document; a failure is shown in an alert.
    void run(const PluginRuntime::Command &plugin);
    // Runs a context-menu item on the file or folder it was chosen for; a target that cannot be
    // described to the plug-in, and a failure of its handler, are shown in an alert.
    void run(const PluginRuntime::ContextMenuItem &plugin, const PluginContextTarget &on, PluginContextLocation at);
    // Installing a chosen folder or package, a catalogue entry, a recommended plug-in.
    void installPluginPanel();
    void showPluginManager(const std::optional<QString> &selectedPluginID = std::nullopt);
    void showPluginCatalog();
    void install(const PluginCatalogItem &catalogItem, PluginInstallCompletion completion);
    void install(const RecommendedPlugin &recommended, PluginInstallCompletion completion);

    // --- Command-line agents in the right dock (WorkspaceDockTerminals.cpp) ----------------
    // The agent's dock terminal, if it has one.
    TerminalSession *commandLineAgentTerminal(CommandLineAgent agent) const;
    // Asks while the user is choosing; else a start on the only folder or the active document,
    // as New Terminal decides.
    NewTerminalResolution commandLineAgentResolution(CommandLineAgent agent) const;
    // Starts the agent when the choice is obvious and it has no terminal yet.
    void resolveCommandLineAgent(CommandLineAgent agent);
    // Ends any earlier terminal of the agent and starts it bound to the document or folder.
    void startCommandLineAgent(CommandLineAgent agent, EditorDocument &document);
    void startCommandLineAgent(CommandLineAgent agent, const WorkspaceFolder &folder);
    // Ends the agent's terminal and lets its panel ask what it should be about.
    void askWhatCommandLineAgentIsAbout(CommandLineAgent agent);
    // The offer to set up the agent's integration, and the set-up: the window's ClaudeCodeSetup
    // does them (WorkspaceAgentSetup.cpp). The refusal is one key for every window.
    static inline const QString &claudeCodeSetupDeclinedKey = ClaudeCodeSetup::declinedKey;
    void declineClaudeCodeSetup();
    void setUpClaudeCodeIntegration();
    void refreshClaudeCodeSetupOffer();


signals:
    // After any published change of the window's state.
    void changed();
    void documentsChanged();
    void groupsChanged();
    void activeGroupIDChanged();
    void layoutChanged();
    void isShowingWelcomeChanged();
    void sidebarPanelChanged();
    void rightPanelChanged();
    void agentStateChanged();
    void offersClaudeCodeSetupChanged();
    // The files from outside are all open (or were let go).
    void externalOpeningFinished();
    void agentIsBusyChanged();
    void agentSpentUSDChanged();

private:
    template <typename T>
    void publish(T &field, const T &value, void (Workspace::*signal)());
    void wireObservation();
    void applyEditorAreaCollapsed(bool collapsed);
    DocumentSession *activeSession();
    // The terminals bound to the document that the user did not pin.
    void closeUnpinnedTerminals(const EditorDocument &document);
    // Terminals (WorkspaceTerminals.cpp).
    void focusResolvedTerminal();
    bool isTerminalFocused() const;
    // `session`, or a fresh terminal like it when a program of the user's has its foreground.
    TerminalSession &sessionToTypeInto(TerminalSession &session, bool &isNew);
    void typeIntoTerminal(const TerminalSession &session, const QString &line, int delayMs);
    // The symbol list follows the active document and pane.
    void wireSymbols();

    QList<EditorDocument *> m_documents;
    DocumentIndex m_documentIndex{*this};
    QList<EditorGroup> m_groups;
    QUuid m_activeGroupID;
    SplitLayout m_layout = SplitLayout::single;
    SidebarPanel m_sidebarPanel = SidebarPanel::documents();
    std::optional<SidebarPanel> m_rightPanel;
    FindState *m_find;
    FindInFilesModel *m_findInFiles = nullptr;
    WindowChrome *m_chrome;
    TabDragState m_tabDrag;
    TerminalController *m_terminals = nullptr;
    DockTerminals *m_dockTerminals = nullptr;
    WindowAgent *m_agent;
    ClaudeConversation::State m_agentState = ClaudeConversation::State::stopped();
    ClaudeCodeSetup *m_claudeCodeSetup = nullptr;
    bool m_agentIsBusy = false;
    double m_agentSpentUSD = 0;
    std::unique_ptr<WindowEditorTools> m_editorTools;
    WindowPlugins *m_plugins = nullptr;
    const WindowScope m_scope;
    QPointer<WorkspaceRegistry> m_registry;
    UserDefaults &m_defaults;
    const std::optional<QString> m_documentsDirectory;
    WindowSession *m_session;
    BookmarkStore &m_bookmarks;
    BookmarkLibrary &m_bookmarkLibrary;
    bool m_isShowingWelcome = false;
    SymbolList *m_symbols = nullptr;
    WindowFolders *m_folders = nullptr;
    WindowAlertPresenter m_alerts;

    // Private state of the parts above, each in its own block.
    // panes:
    void fold(const EditorGroup &removed, EditorGroup &into);
    // Publishes the groups when they differ from the ones held.
    void updateGroups(const QList<EditorGroup> &groups);
    void makeActive(const QUuid &groupID);
    EditorDocument *owner(const DocumentSession &session) const;
    // Documents change many times per turn while the user types; the window announces it once.
    void announceDocumentChange() { m_documentChangeAnnouncement.request(); }
    NextTurn m_documentChangeAnnouncement{this, [this] { emit changed(); }};

    // navigation:
    // Every change of the panes is followed, a turn later, by one pass of `recordVisits`.
    void wireVisitRecording();
    // Records every pane's selected document into that pane's history.
    void recordVisits();
    // One step of `direction` (-1 back, +1 forward) through the active pane's history.
    void travel(int direction);
    // The history of the pane `paneID` becomes `history`.
    void setHistory(const QUuid &paneID, const NavigationHistory &history);
    NextTurn m_visitRecording{this, [this] { recordVisits(); }};
    void setPreviewMode(PreviewMode mode, const PluginPreviewProvider &opensByDefaultFor);
    QHash<QString, PreviewMode> previewModesOpeningByDefault() const;
    void setPreviewModesOpeningByDefault(const QHash<QString, PreviewMode> &modes);

    // opening:
    // Where Open… and Save As… start: the document's folder, else the first of the window's
    // folders, else the home folder.
    QString panelFolder(const EditorDocument *document) const;
    // A document new to the window joins `documents` and the active pane.
    void adopt(EditorDocument *document);
    // `setDocuments` with one more at the end, without a walk of the others.
    void appendDocument(EditorDocument *document);
    bool confirmOpeningIfNotText(const QUrl &url);
    bool confirmOpeningIfLarge(const QUrl &url);
    // Another window holding the file would write it behind this one's back: the user decides.
    bool confirmOpeningBesideOtherWindows(const QUrl &url);
    void discardEmptyUntitledDocument(EditorDocument &keeping);
    WindowFilePanelPresenter m_filePanels;

    // external opening:
    void wireExternalOpening();
    ExternalOpeningQueue *m_externalOpening = nullptr;

    // bigload:
    // Shows the file's tab at once and lets its text follow.
    EditorDocument *openInBackground(const QUrl &url);
    // The loaded document takes its place as an opened file, or a failed one leaves with a word.
    void finishOpening(EditorDocument &document, const std::optional<TextFileError> &failure);
    void presentOpeningError(const QUrl &url, const TextFileError &error);

    // saving:
    // Writes to `to` (none: the document's own file) and reports a failure. A file that
    // changed on disk is replaced only when the user says so.
    bool write(EditorDocument &document, const std::optional<QUrl> &to = std::nullopt);
    // Tells the user of a failed write, or of one the disk may not have yet; true when written.
    bool reportWrite(EditorDocument &document, const std::expected<SavedTextFile, TextFileError> &saved);
    // A file that changed on disk since the buffer read or wrote it is replaced only when the
    // user says so; "Show Differences" compares and keeps the file.
    bool confirmOverwritingChangesOnDisk(EditorDocument &document);
    // Another tab holds the file at `url`.
    EditorDocument *otherDocumentAt(const QUrl &url, const EditorDocument &saving) const;

    // closing:
    // The document leaves `documents`; its backup goes and the object is deleted later.
    void release(EditorDocument &document);

    // external changes:
    // Reads the file again (nothing changes when it cannot be read) and refreshes the symbols
    // of the active document.
    [[nodiscard]] std::expected<void, TextFileError> reload(EditorDocument &document);
    // Set while the questions are open, so an activation meanwhile asks nothing twice.
    bool m_isCheckingExternalChanges = false;

    // find in files:
    // Hands the model what it searches and answers what it asks of the window.
    void wireFindInFiles();
    // The window's folders as find in files searches them.
    void updateFindInFilesFolders();
    // The canonical paths of the open documents with a file and unsaved changes.
    QSet<QString> dirtyOpenPaths() const;
    // Reloads the clean open documents whose canonical path is in `paths`.
    void reloadCleanDocuments(const QSet<QString> &paths);
    // Shows the results panel in the sidebar and keeps the layout.
    void showResultsPanel();

    // session:
    SessionManifest currentManifest() const;
    bool maySettleSharedStores() const;
    // The windows whose buffers and folders the shared stores keep: every open one, this first
    // when the registry does not list it.
    QList<const Workspace *> windowsToConsider() const;
    void pruneSnapshots();
    void pruneBookmarks();
    void writePathLists();
    void restoreWorkspaceFolder();
    void restoreDocuments();
    void restore(const SessionManifest &manifest, RestoredBufferReads reads);
    // The older path lists: per pane the files of its tabs; the panes beyond the layout's fold
    // back into it once they are filled.
    void restore(const QList<QStringList> &panes);
    std::optional<QList<QStringList>> storedPaneLists() const;
    // Opens the file a remembered path now names, when one is there.
    void openRemembered(const QString &path);
    // A buffer of the manifest, made a document of the window but shown in no pane yet; none
    // when neither its backup nor its file can give its text.
    EditorDocument *restore(const BufferSnapshot &buffer, RestoredBufferReads::Read read);
    // Everything the manifest's buffers need from disk, read side by side.
    RestoredBufferReads readBuffers(const SessionManifest &manifest) const;
    // The stored manifest when it is one this version restores.
    std::optional<std::pair<QByteArray, SessionManifest>> storedManifest() const;
    void apply(const BufferSnapshot &buffer, EditorDocument &document);
    // Four panes when the saved ones need more than the window has (and four can hold them).
    void growToFit(qsizetype paneCount);
    void selectInPane(qsizetype groupIndex, const QUuid &documentID);
    // The reads `beginSessionReads` started, with the manifest they are for.
    std::optional<std::pair<QByteArray, RestoredBufferReads>> m_sessionReads;

    // folder tree:
    // Connects the folders' requests to what the window does for them.
    void wireFolders();
    // The item's new URL after `from` moved to `to`, for anything at or under `from`.
    static std::optional<QUrl> followingMove(const QUrl &item, const QUrl &from, const QUrl &to);
    // Moves on disk and then lets documents, results, bookmarks and recent lists follow.
    [[nodiscard]] std::expected<void, FileOperationError> moveSidebarItem(const QUrl &from, const QUrl &to);
    static QUrl availableCopyDestination(const QUrl &item, const QUrl &folder);
    bool dropSidebarItem(const QUrl &url, const QUrl &folder);
    std::optional<QUrl> create(const QString &name, const QUrl &folder, bool isFolder);
    std::optional<QUrl> promptToCreate(const QUrl &folder, bool isFolder);
    WindowTextPromptPresenter m_textPrompts;
};
