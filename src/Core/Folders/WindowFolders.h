#pragma once

#include "Core/Find/ExclusionGlobs.h"
#include "Core/Folders/FileTreeEntry.h"
#include "Core/Folders/FileTreeNavigator.h"
#include "Core/Folders/FolderChange.h"
#include "Core/Folders/OpenedVSCodeWorkspace.h"
#include "Core/Folders/WorkspaceFileError.h"
#include "Core/Folders/WorkspaceFolder.h"
#include "Core/Window/WindowScope.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <expected>
#include <functional>
#include <optional>

class BookmarkStore;
class EditorDocument;
class FilePanelPresenter;
class FolderWatcher;
class UserDefaults;
class WindowAlertPresenter;
class WindowChrome;

// A window's folders: its root folders with the workspace's name, file and exclusions, which of
// them is remembered for the next launch, their ".code-workspace" file, the folder tree's state
// (expanded folders, the highlighted row, the reveal request, whether it has the keyboard) and
// the watcher that tells the tree when something changed on disk. Main thread only.
//
// What only the window can do (showing the files panel, opening a file, forgetting the find in
// files limit when the roots change) it asks for with a signal.
class WindowFolders : public QObject {
    Q_OBJECT

public:
    struct FolderSelection {
        QString path;
        std::optional<QUuid> documentID;
        friend bool operator==(const FolderSelection &, const FolderSelection &) = default;
    };
    // A request to scroll the folder tree to a path; each request has a token of its own.
    struct RevealRequest {
        QString path;
        QUuid token = QUuid::createUuid();
        bool centred = false;
        friend bool operator==(const RevealRequest &, const RevealRequest &) = default;
    };
    // The file or folder copied or cut in the folder tree, with the clipboard's change count
    // at that moment, so a later copy elsewhere supersedes it.
    struct SidebarClipboardItem {
        enum class Operation { copy, cut };
        QUrl url;
        Operation operation = Operation::copy;
        qint64 pasteboardChangeCount = 0;
        friend bool operator==(const SidebarClipboardItem &, const SidebarClipboardItem &) = default;
    };
    // The active document's canonical path, kept so the folder tree need not resolve it again.
    struct CanonicalPath {
        QUrl url;
        QString path;
        friend bool operator==(const CanonicalPath &, const CanonicalPath &) = default;
    };
    // The keys the folder tree handles.
    enum class FolderTreeKey { up, down, left, right, open };
    // The document the window shows in front, which the highlighted row follows.
    using ActiveDocument = std::function<const EditorDocument *()>;
    // How many projects the recent list keeps.
    static constexpr qsizetype recentProjectLimit = 15;

    // `olderFolderKey` is where an older version kept the window's folder; closing the folders
    // forgets it too.
    WindowFolders(UserDefaults &defaults, const WindowScope &scope, QString olderFolderKey, BookmarkStore &bookmarks,
                  WindowChrome &chrome, WindowAlertPresenter &alerts, FilePanelPresenter &filePanels,
                  ActiveDocument activeDocument, QObject *parent = nullptr);

    // --- State -----------------------------------------------------------------------------
    const QList<WorkspaceFolder> &workspaceFolders() const { return m_workspaceFolders; }
    void setWorkspaceFolders(const QList<WorkspaceFolder> &folders);
    const std::optional<QString> &workspaceName() const { return m_workspaceName; }
    void setWorkspaceName(const std::optional<QString> &name);
    std::optional<QUrl> workspaceFileURL;
    QStringList workspaceFileExclusions;
    QStringList workspaceSearchExclusions;
    bool hasTransientFolderRoot = false;
    FolderWatcher &folderWatcher() const { return *m_folderWatcher; }
    QUuid folderRefreshToken = QUuid::createUuid();
    QUuid folderContentToken = QUuid::createUuid();
    std::optional<FolderSelection> folderSelection;
    QSet<QString> expandedFolders;
    const std::optional<RevealRequest> &revealRequest() const { return m_revealRequest; }
    void setRevealRequest(const std::optional<RevealRequest> &request);
    std::optional<SidebarClipboardItem> sidebarClipboardItem;
    std::optional<CanonicalPath> canonicalActivePath;
    bool folderTreeHasKeyboard() const { return m_folderTreeHasKeyboard; }
    void setFolderTreeHasKeyboard(bool hasKeyboard);
    qint64 clipboardToken() const { return m_clipboardToken; }
    void raiseClipboardToken();
    // Where the window's folder and its workspace file are remembered for the next launch.
    QString workspaceFolderKey() const { return m_scope.key(QStringLiteral("workspaceFolderPath")); }
    QString workspaceFileKey() const { return m_scope.key(QStringLiteral("workspaceFilePath")); }

    // --- Roots (WindowFolders.cpp) ----------------------------------------------------------
    // The first root folder; none without folders.
    std::optional<QUrl> folderRoot() const;
    // Makes `folder` the one unnamed root (none: no root at all) and drops the workspace's name,
    // file, exclusions and the find-in-files override. Nothing is remembered.
    void setFolderRoot(const std::optional<QUrl> &folder);
    // The root that holds the active document's file, else the folder root.
    std::optional<QUrl> activeFolderRoot() const;
    // Of the roots at or above `url` (by canonical path), the one with the longest path as
    // stored; the earlier one on a tie.
    std::optional<WorkspaceFolder> folderContaining(const QUrl &url) const;
    // Makes an existing directory the window's one folder; anything else is ignored.
    void applyFolderRoot(const QUrl &folder, bool rememberAsDefault);
    // Installs a whole folder list (an empty one changes nothing): the window's default for the
    // next launch when `rememberAsDefault`, else only for now. Either way the folders are
    // remembered for access, the project goes to the front of the recent projects, and the
    // folder tree is shown.
    void applyWorkspace(const QList<WorkspaceFolder> &folders, const std::optional<QString> &name,
                        const std::optional<QUrl> &workspaceFileURL, const QStringList &fileExclusions,
                        const QStringList &searchExclusions, bool rememberAsDefault);
    // Asks for one folder and makes it the window's folder, remembered.
    void openFolderPanel();
    // Asks for folders and adds them.
    void addWorkspaceFolderPanel();
    // Adds the existing directories among `urls` that are not roots yet, and rewrites the
    // window's workspace file to hold them.
    void addWorkspaceFolders(const QList<QUrl> &urls);
    // Removes the root with `folder`'s canonical path; the last root closes the folders.
    void removeWorkspaceFolder(const WorkspaceFolder &folder);
    void closeFolder();
    bool isWorkspaceRoot(const QUrl &url) const;
    // `url`'s path inside the root that holds it ("." for a root itself); none outside them.
    std::optional<QString> relativePath(const QUrl &url) const;
    // `item`'s path below `root`, both canonical: empty when they are one, none when the item is
    // not below.
    static std::optional<QString> relativePath(const QUrl &item, const QUrl &root);
    // The window's folders in words: the workspace's name, the one folder's path, or "N folders".
    std::optional<QString> workspaceScopeDescription() const;
    // "Halvenor", a workspace's name, "N Folders" or the one folder's name.
    QString windowTitle() const;
    // Whether `urls` hold a workspace file or an existing folder.
    static bool namesAProject(const QList<QUrl> &urls);
    // The folder tree lists its folders afresh.
    void refreshFolderTree();
    // The same, and the plug-in panels refresh too.
    void noteFoldersChanged();

    // --- Workspace files (WindowFolders.cpp) -------------------------------------------------
    // The ".code-workspace" file at `file` as a window takes it.
    [[nodiscard]] static std::expected<OpenedVSCodeWorkspace, WorkspaceFileError> vscodeWorkspace(const QUrl &file);
    // The bytes of the window's workspace as a file in `baseDirectory`, keeping the keys of the
    // file at `preserving` when there is one.
    [[nodiscard]] std::expected<QByteArray, WorkspaceFileError>
    workspaceFileData(const QString &baseDirectory, const std::optional<QUrl> &preserving) const;
    // Writes the window's workspace to `file` atomically, keeping the keys of the file there,
    // else of the window's workspace file.
    [[nodiscard]] std::expected<void, WorkspaceFileError> writeWorkspace(const QUrl &file) const;
    // The "path" written for `folder` in a file in `baseDirectory`: relative, never absolute.
    static QString workspacePath(const QUrl &folder, const QString &baseDirectory);
    // Opens a workspace file in this window; false, after saying so, when it holds no folder
    // that exists.
    bool openWorkspace(const QUrl &file, bool rememberAsDefault);
    // The same with the file already read (`vscodeWorkspace`), as a read on a worker hands it.
    bool openWorkspace(const QUrl &file, const std::expected<OpenedVSCodeWorkspace, WorkspaceFileError> &opened,
                       bool rememberAsDefault);
    // Whether `path` names a workspace file (by its extension, as the file panels offer them).
    static bool isWorkspaceFile(const QString &path);
    // `openWorkspace` with the file read and parsed on a worker (a large one takes seconds), the
    // window painting meanwhile. The result is applied unless another workspace file or a change
    // of the folders came since; `done` runs on the main thread either way, once the read ends.
    void readWorkspace(const QUrl &file, bool rememberAsDefault, std::function<void()> done = {});
    // Saves the window's folders to `file` (".code-workspace" added when missing) and makes it
    // the window's workspace file; false, after saying why, when that fails.
    bool saveWorkspace(const QUrl &file);
    bool saveWorkspacePanel();
    // Asks for folders, makes them the window's workspace and offers to save it.
    bool newWorkspacePanel();
    // For the session restore: installs the folders of the remembered workspace file, or the
    // remembered folder, as the window's default, with no new access grant, no recent entry
    // and no change of the sidebar. False, changing nothing, when the file holds no folder that
    // exists or the folder is no directory.
    bool restoreWorkspaceFile(const QUrl &file);
    bool restoreFolderRoot(const QUrl &folder);

    // --- The folder tree (WindowFolderTree.cpp) ----------------------------------------------
    // Selection, keys and reveal work on tree URLs: a root's own URL with the relative path
    // below it, as the rows spell them; files are told apart by canonical path.

    // The canonical path of the row to highlight: the row the user chose while the document
    // active then still is, else the active document's file.
    std::optional<QString> selectedSidebarPath();
    // A click on a row; a click that opens the item lets the highlight follow the document.
    void selectSidebarItem(const QUrl &url, bool opensInEditor);
    // The highlighted row spelled under its root; none outside every root.
    std::optional<QUrl> selectedFolderTreeRow();
    FileTreeNavigator folderTreeNavigator();
    // Whether the tree lists `url`: what "files.exclude" matches is left out.
    bool isVisibleInFolderTree(const QUrl &url);
    // The rows of `folder` as the tree lists them.
    QList<FileTreeEntry> folderTreeRows(const QUrl &folder);
    // The same listing as a job that holds all it needs, for a worker thread to run; it first
    // removes what saves killed midway left in the folder.
    FileTreeEntry::Lister folderTreeLister(const QUrl &folder);
    // The rows the shown tree has listed, which the keys walk instead of listing folders again:
    // a folder's rows as drawn (none when it is not drawn), and where a row stands among them
    // (none when it does not).
    struct ListedRows {
        std::function<QList<QUrl>(const QUrl &folder)> children;
        FileTreeNavigator::Position position;
    };
    void setListedFolderTreeRows(std::optional<ListedRows> rows) { m_listedRows = std::move(rows); }
    void pressInFolderTree(FolderTreeKey key);
    void setFolderExpanded(const QString &path, bool expanded);
    bool isFolderExpanded(const QString &path) const { return expandedFolders.contains(path); }
    bool canReveal(const QUrl &url) const;
    // Expands the item's ancestors, shows the tree, selects the row and asks for it to be
    // scrolled into the middle. False, changing nothing, outside every root.
    bool reveal(const QUrl &url);

signals:
    // After any published change.
    void changed();
    void workspaceFoldersChanged();
    void workspaceNameChanged();
    // The workspace file, its exclusions or `hasTransientFolderRoot` changed.
    void workspaceFileChanged();
    void expandedFoldersChanged();
    void folderRefreshTokenChanged();
    void folderContentTokenChanged();
    void revealRequestChanged();
    void folderTreeHasKeyboardChanged();
    void clipboardTokenChanged();
    // The window should show its files panel.
    void filesPanelRequested();
    // The roots were replaced or changed, so a find in files limited to a folder is no longer so.
    void rootsReplaced();
    // A file chosen in the tree should open.
    void openRequested(const QUrl &file);

private:
    template <typename T>
    void publish(T &field, const T &value, void (WindowFolders::*signal)());
    void applyFolderChange(FolderChange change);
    void installFolders(const QList<WorkspaceFolder> &folders, const std::optional<QString> &name,
                        const std::optional<QUrl> &workspaceFileURL, const QStringList &fileExclusions,
                        const QStringList &searchExclusions);
    void rememberDefault(const std::optional<QUrl> &workspaceFile, const std::optional<QUrl> &folder);
    void showFolderTree();
    void selectFolderTreeRow(const QUrl &row);
    void openFromFolderTree(const QUrl &file);
    std::optional<QUuid> activeDocumentID() const;
    // "files.exclude" compiled once for each value of the list.
    const ExclusionGlobs &treeExclusions();
    // The rows of `folder` as a job for any thread, touching nothing on disk.
    FileTreeEntry::Lister folderTreeListing(const QUrl &folder);

    UserDefaults &m_defaults;
    const WindowScope m_scope;
    const QString m_olderFolderKey;
    BookmarkStore &m_bookmarks;
    WindowChrome &m_chrome;
    WindowAlertPresenter &m_alerts;
    FilePanelPresenter &m_filePanels;
    ActiveDocument m_activeDocument;
    QList<WorkspaceFolder> m_workspaceFolders;
    std::optional<QString> m_workspaceName;
    std::optional<RevealRequest> m_revealRequest;
    bool m_folderTreeHasKeyboard = false;
    qint64 m_clipboardToken = 0;
    FolderWatcher *m_folderWatcher = nullptr;
    QStringList m_treeExclusionGlobs;
    ExclusionGlobs m_treeExclusions;
    std::optional<ListedRows> m_listedRows;
    // Numbers each workspace file read on a worker; only the latest is applied.
    quint64 m_workspaceReadSerial = 0;
};
