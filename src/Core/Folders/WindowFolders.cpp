/*
 * Keeps one window's root folders in step with what is watched, remembered for the next launch and
 * written to its workspace file. Whole replacements, from a panel, a workspace file or a session
 * restore, go through installFolders, while adding or removing single roots edits the list through
 * setWorkspaceFolders. That setter ends in publish, whose signal makes the watcher follow the new
 * roots and outdates a workspace file still being read on a worker. Changes on disk come back
 * through applyFolderChange as fresh tokens. Roots are matched by canonical path, and
 * hasTransientFolderRoot marks folders that must not replace the remembered default.
 */
#include "Core/Folders/WindowFolders.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/PathKey.h"
#include "Core/Folders/FolderWatchRules.h"
#include "Core/Folders/FolderWatcher.h"
#include "Core/Folders/WorkspaceFileFormat.h"
#include "Core/Settings/AppSettings.h"
#include "Core/Window/FilePanelPresenter.h"
#include "Core/Window/WindowAlertPresenter.h"
#include "Core/Window/WindowChrome.h"
#include "Platform/AtomicFile.h"
#include "Platform/FilePaths.h"
#include "Platform/NotificationHub.h"
#include "Platform/UserDefaults.h"

#include <QDir>
#include <QFutureWatcher>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>

namespace {

// Without the dot, as QFileInfo::suffix() returns it; code that builds a file name adds the dot
// itself.
const QString workspaceExtension = QStringLiteral("code-workspace");

// Cleans the spelling only: "/a/x/../b/" becomes "/a/b", but symbolic links stay as they are.
QUrl standardized(const QUrl &url)
{
    return QUrl::fromLocalFile(QDir::cleanPath(FilePaths::localPath(url)));
}

bool isDirectory(const QUrl &url)
{
    return QFileInfo(FilePaths::localPath(url)).isDir();
}

QString fileName(const QUrl &url)
{
    return QFileInfo(FilePaths::localPath(url)).fileName();
}

QString parentPath(const QUrl &url)
{
    return QFileInfo(FilePaths::localPath(url)).absolutePath();
}

QList<QUrl> folderUrls(const QList<WorkspaceFolder> &folders)
{
    QList<QUrl> urls;
    urls.reserve(folders.size());
    for (const WorkspaceFolder &folder : folders)
        urls << folder.url;
    return urls;
}

QString cannotSave(const QUrl &file, const WorkspaceFileError &error)
{
    // Both values go in with one arg() call, so a "%2" inside the file name is not taken for a
    // placeholder.
    return QStringLiteral("Could not save workspace “%1”.\n%2").arg(fileName(file), error.message);
}

} // namespace

WindowFolders::WindowFolders(UserDefaults &defaults, const WindowScope &scope, QString olderFolderKey, BookmarkStore &bookmarks,
                             WindowChrome &chrome, WindowAlertPresenter &alerts, FilePanelPresenter &filePanels,
                             ActiveDocument activeDocument, QObject *parent)
    : QObject(parent),
      m_defaults(defaults),
      m_scope(scope),
      m_olderFolderKey(std::move(olderFolderKey)),
      m_bookmarks(bookmarks),
      m_chrome(chrome),
      m_alerts(alerts),
      m_filePanels(filePanels),
      m_activeDocument(std::move(activeDocument))
{
    // The watcher is this object's child: a change on its way to a closed window finds it gone.
    m_folderWatcher = new FolderWatcher(FolderChangeCoalescer::forWorkspace(),
                                        [this](FolderChange change) { applyFolderChange(change); }, this);
    // The list is still empty here; the real roots arrive through the connection below.
    m_folderWatcher->watch(folderUrls(m_workspaceFolders));
    // Every change of the roots ends in setWorkspaceFolders and so in this signal, which means no
    // caller has to update the watcher itself.
    connect(this, &WindowFolders::workspaceFoldersChanged, this, [this] {
        m_folderWatcher->watch(folderUrls(m_workspaceFolders));
        // Folders chosen meanwhile make a workspace file still being read out of date.
        ++m_workspaceReadSerial;
    });
    // What the tree's clipboard item means may have changed while another program was in front.
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive)
                raiseClipboardToken();
        });
}

// --- State -----------------------------------------------------------------------------------

template <typename T>
void WindowFolders::publish(T &field, const T &value, void (WindowFolders::*signal)())
{
    // The field is set before the signals go out, so a slot that reads it back gets the new value.
    // There is no comparison with the old value: setting an equal one signals again, and for the
    // folders that also outdates a running read.
    field = value;
    emit(this->*signal)();
    emit changed();
}

void WindowFolders::setWorkspaceFolders(const QList<WorkspaceFolder> &folders) { publish(m_workspaceFolders, folders, &WindowFolders::workspaceFoldersChanged); }
void WindowFolders::setWorkspaceName(const std::optional<QString> &name) { publish(m_workspaceName, name, &WindowFolders::workspaceNameChanged); }
void WindowFolders::setRevealRequest(const std::optional<RevealRequest> &request) { publish(m_revealRequest, request, &WindowFolders::revealRequestChanged); }
void WindowFolders::setFolderTreeHasKeyboard(bool hasKeyboard) { publish(m_folderTreeHasKeyboard, hasKeyboard, &WindowFolders::folderTreeHasKeyboardChanged); }
// A plain counter: its value means nothing, only that it differs from the one seen before.
void WindowFolders::raiseClipboardToken() { publish(m_clipboardToken, m_clipboardToken + 1, &WindowFolders::clipboardTokenChanged); }

// The name wins over the count, and the count over the folder's own title: three folders without a
// name give "3 Folders", and the same three with the name "Work" give "Work".
QString WindowFolders::windowTitle() const
{
    if (m_workspaceName)
        return *m_workspaceName;
    if (m_workspaceFolders.size() > 1)
        return QString::number(m_workspaceFolders.size()) + QStringLiteral(" Folders");
    if (m_workspaceFolders.isEmpty())
        return QStringLiteral("Halvenor");
    return m_workspaceFolders.first().title();
}

// --- Folder roots --------------------------------------------------------------------------

std::optional<QUrl> WindowFolders::folderRoot() const
{
    if (m_workspaceFolders.isEmpty())
        return std::nullopt;
    return m_workspaceFolders.first().url;
}

// Touches neither the defaults, the bookmarks nor hasTransientFolderRoot; closeFolder handles
// those around its call.
void WindowFolders::setFolderRoot(const std::optional<QUrl> &folder)
{
    QList<WorkspaceFolder> folders;
    if (folder)
        folders << WorkspaceFolder{*folder, std::nullopt};
    installFolders(folders, std::nullopt, std::nullopt, {}, {});
}

void WindowFolders::installFolders(const QList<WorkspaceFolder> &folders, const std::optional<QString> &name,
                               const std::optional<QUrl> &workspaceFile, const QStringList &fileExclusions,
                               const QStringList &searchExclusions)
{
    // These plain fields have no signal of their own, so they are set before the first one goes
    // out: a slot on workspaceFoldersChanged already finds the new file and exclusions. The name
    // follows after the folders, so such a slot still sees the previous name.
    workspaceFileURL = workspaceFile;
    workspaceFileExclusions = fileExclusions;
    workspaceSearchExclusions = searchExclusions;
    setWorkspaceFolders(folders);
    setWorkspaceName(name);
    emit rootsReplaced();
    // Sent even when the file stays the same or is none, because it also stands for the exclusions
    // and for hasTransientFolderRoot, which callers set before installing.
    emit workspaceFileChanged();
}

// Roots may be nested. With "/a" and "/a/b" as roots, "/a/b/c.txt" lies in both, and the longer
// "/a/b" wins.
std::optional<WorkspaceFolder> WindowFolders::folderContaining(const QUrl &url) const
{
    const QString path = PathKey::canonicalPath(url);
    std::optional<WorkspaceFolder> best;
    for (const WorkspaceFolder &folder : m_workspaceFolders) {
        // A root holds itself too: its relative path is then empty, but still a value.
        const bool holds = FolderWatchRules::relativePath(path, {PathKey::canonicalPath(folder.url)}).has_value();
        // Strictly longer, so that the earlier root stays on a tie.
        if (holds && (!best || folder.url.path().size() > best->url.path().size()))
            best = folder;
    }
    return best;
}

std::optional<QUrl> WindowFolders::activeFolderRoot() const
{
    // There may be no document in front, or one without a file; both fall through to the first
    // root, as does a file outside every root.
    if (const EditorDocument *document = m_activeDocument(); document && document->url())
        if (const std::optional<WorkspaceFolder> folder = folderContaining(*document->url()))
            return folder->url;
    return folderRoot();
}

void WindowFolders::applyFolderRoot(const QUrl &folder, bool rememberAsDefault)
{
    if (!isDirectory(folder))
        return;
    applyWorkspace({WorkspaceFolder{folder, std::nullopt}}, std::nullopt, std::nullopt, {}, {}, rememberAsDefault);
}

void WindowFolders::applyWorkspace(const QList<WorkspaceFolder> &folders, const std::optional<QString> &name,
                               const std::optional<QUrl> &workspaceFile, const QStringList &fileExclusions,
                               const QStringList &searchExclusions, bool rememberAsDefault)
{
    // Stops before any state changes, and guarantees that first() below has an element.
    if (folders.isEmpty())
        return;
    // Set before installing, since the workspaceFileChanged sent there announces this flag as
    // well.
    hasTransientFolderRoot = !rememberAsDefault;
    installFolders(folders, name, workspaceFile, fileExclusions, searchExclusions);
    if (rememberAsDefault)
        rememberDefault(workspaceFile, folders.first().url);
    // Done for a transient root too: it needs access as long as it is shown, and closeFolder gives
    // it up again.
    for (const WorkspaceFolder &folder : folders)
        m_bookmarks.remember(folder.url);
    AppSettings &settings = AppSettings::shared();
    // One entry for the whole project: the workspace file when there is one, else the first
    // folder, however many folders there are.
    settings.setRecentProjects(AppSettings::promoting(workspaceFile.value_or(folders.first().url),
                                                      settings.recentProjects(), recentProjectLimit));
    showFolderTree();
}

// The file when there is one, else the folder, becomes the window's default for the next launch.
void WindowFolders::rememberDefault(const std::optional<QUrl> &workspaceFile, const std::optional<QUrl> &folder)
{
    if (workspaceFile) {
        m_defaults.setString(FilePaths::localPath(*workspaceFile), workspaceFileKey());
        m_defaults.removeObject(workspaceFolderKey());
    } else if (folder) {
        m_defaults.setString(FilePaths::localPath(*folder), workspaceFolderKey());
        m_defaults.removeObject(workspaceFileKey());
    }
}

void WindowFolders::showFolderTree()
{
    emit filesPanelRequested();
    m_chrome.setShowSidebar(true);
}

// --- Panels ----------------------------------------------------------------------------------

void WindowFolders::openFolderPanel()
{
    const QList<QUrl> chosen = m_filePanels.chooseFolders({QStringLiteral("Open a folder as workspace"), {}, false});
    if (!chosen.isEmpty())
        applyFolderRoot(chosen.first(), true);
}

void WindowFolders::addWorkspaceFolderPanel()
{
    // A cancelled panel needs no check here: an empty list adds nothing, and addWorkspaceFolders
    // returns before changing anything.
    addWorkspaceFolders(m_filePanels.chooseFolders({QStringLiteral("Add one or more folders to this workspace"), {}, true}));
}

// --- Adding, removing, closing -----------------------------------------------------------------

void WindowFolders::addWorkspaceFolders(const QList<QUrl> &urls)
{
    // Starts with the present roots and grows with each folder taken, so repeats within `urls` are
    // dropped as well. With the root "/a", the urls "/b", "/b/" and "/a" add only "/b".
    QSet<QString> taken;
    for (const WorkspaceFolder &folder : std::as_const(m_workspaceFolders))
        taken.insert(PathKey::canonicalPath(folder.url));
    QList<WorkspaceFolder> added;
    for (const QUrl &url : urls) {
        const QUrl folder = standardized(url);
        const QString canonical = PathKey::canonicalPath(folder);
        if (!isDirectory(folder) || taken.contains(canonical))
            continue;
        taken.insert(canonical);
        added << WorkspaceFolder{folder, std::nullopt};
    }
    if (added.isEmpty())
        return;
    // Has to be read before the list is replaced below.
    const bool hadNone = m_workspaceFolders.isEmpty();
    // New folders go to the end, so an existing first root, which is what folderRoot and the
    // remembered default rest on, stays first. The name, the file and the exclusions are kept.
    setWorkspaceFolders(m_workspaceFolders + added);
    emit rootsReplaced();
    for (const WorkspaceFolder &folder : std::as_const(added))
        m_bookmarks.remember(folder.url);
    // Only the first folder of an empty window becomes the default; otherwise the remembered one
    // still holds.
    if (hadNone && !hasTransientFolderRoot)
        rememberDefault(std::nullopt, added.first().url);
    showFolderTree();
    applyFolderChange(FolderChange::structure());
    // The folders stay in the window even when the file cannot take them.
    if (workspaceFileURL)
        if (const auto written = writeWorkspace(*workspaceFileURL); !written)
            m_alerts.presentError(cannotSave(*workspaceFileURL, written.error()));
}

void WindowFolders::removeWorkspaceFolder(const WorkspaceFolder &folder)
{
    // Worked out up front, because `folder` may refer into the very list that is replaced below.
    const QString canonical = PathKey::canonicalPath(folder.url);
    const auto found = std::find_if(m_workspaceFolders.cbegin(), m_workspaceFolders.cend(), [&canonical](const WorkspaceFolder &root) {
        return PathKey::canonicalPath(root.url) == canonical;
    });
    if (found == m_workspaceFolders.cend())
        return;
    // Closing does more than removing: it also drops the name, the file and the remembered
    // defaults, and forgets the bookmark itself.
    if (m_workspaceFolders.size() == 1) {
        closeFolder();
        return;
    }
    // The edit is made on a copy, so the position found in m_workspaceFolders stays valid until
    // the index is taken, and the setter can signal the change.
    QList<WorkspaceFolder> folders = m_workspaceFolders;
    folders.removeAt(found - m_workspaceFolders.cbegin());
    setWorkspaceFolders(folders);
    m_bookmarks.forget(canonical);
    emit rootsReplaced();
    // The removed root may have been the first one, which is the one remembered. With a workspace
    // file the default is that file, so the folder key is left alone.
    if (!hasTransientFolderRoot && !workspaceFileURL)
        m_defaults.setString(FilePaths::localPath(folders.first().url), workspaceFolderKey());
    applyFolderChange(FolderChange::structure());
}

void WindowFolders::closeFolder()
{
    // A window that shows a folder only for now keeps the access to its remembered one.
    const std::optional<QString> remembered = m_defaults.stringForKey(workspaceFolderKey());
    // Empty means that nothing is to be kept. It is filled only when the window shows a transient
    // root while a folder is remembered, for example "/tmp/x" shown over a remembered "/home/p".
    const QString kept = hasTransientFolderRoot && remembered ? PathKey::canonicalPath(*remembered) : QString();
    // Runs before the roots are cleared below, as the list is what tells which bookmarks to
    // forget.
    for (const WorkspaceFolder &folder : std::as_const(m_workspaceFolders))
        if (const QString canonical = PathKey::canonicalPath(folder.url); kept.isEmpty() || canonical != kept)
            m_bookmarks.forget(canonical);
    setFolderRoot(std::nullopt);
    // A transient root never became the default, so closing it leaves the remembered project for
    // the next launch.
    if (!hasTransientFolderRoot) {
        m_defaults.removeObject(workspaceFolderKey());
        m_defaults.removeObject(workspaceFileKey());
        m_defaults.removeObject(m_olderFolderKey);
    }
    // Reset only after the checks above have used it. setFolderRoot has already sent
    // workspaceFileChanged, but with the old flag, hence the second signal.
    hasTransientFolderRoot = false;
    emit workspaceFileChanged();
}

// --- Paths and descriptions --------------------------------------------------------------------

bool WindowFolders::isWorkspaceRoot(const QUrl &url) const
{
    const QString canonical = PathKey::canonicalPath(url);
    return std::any_of(m_workspaceFolders.cbegin(), m_workspaceFolders.cend(),
                       [&canonical](const WorkspaceFolder &folder) { return PathKey::canonicalPath(folder.url) == canonical; });
}

std::optional<QString> WindowFolders::relativePath(const QUrl &item, const QUrl &root)
{
    return FolderWatchRules::relativePath(PathKey::canonicalPath(item), {PathKey::canonicalPath(root)});
}

std::optional<QString> WindowFolders::relativePath(const QUrl &url) const
{
    // With nested roots the path is relative to the innermost one: under "/a" and "/a/b", the file
    // "/a/b/c/d.txt" gives "c/d.txt".
    const std::optional<WorkspaceFolder> folder = folderContaining(url);
    if (!folder)
        return std::nullopt;
    const std::optional<QString> path = relativePath(url, folder->url);
    return path && path->isEmpty() ? QStringLiteral(".") : path;
}

// Without a name, one folder gives its full path, two give "2 folders", and an empty window gives
// nothing.
std::optional<QString> WindowFolders::workspaceScopeDescription() const
{
    if (m_workspaceName)
        return m_workspaceName;
    if (m_workspaceFolders.size() < 2)
        return folderRoot() ? std::optional(FilePaths::localPath(*folderRoot())) : std::nullopt;
    return QStringLiteral("%1 folders").arg(m_workspaceFolders.size());
}

bool WindowFolders::namesAProject(const QList<QUrl> &urls)
{
    return std::any_of(urls.cbegin(), urls.cend(), [](const QUrl &url) {
        // A workspace file counts by its extension alone, whether it exists or not; a folder has
        // to exist.
        return QFileInfo(FilePaths::localPath(url)).suffix().toLower() == workspaceExtension || isDirectory(url);
    });
}

// --- Workspace files -----------------------------------------------------------------------------

std::expected<OpenedVSCodeWorkspace, WorkspaceFileError> WindowFolders::vscodeWorkspace(const QUrl &file)
{
    return WorkspaceFileFormat::read(file);
}

// The workspace's name is not among what is handed over; saveWorkspace takes the name from the
// file's path instead.
std::expected<QByteArray, WorkspaceFileError> WindowFolders::workspaceFileData(const QString &baseDirectory,
                                                                           const std::optional<QUrl> &preserving) const
{
    return WorkspaceFileFormat::data({m_workspaceFolders, workspaceFileExclusions, workspaceSearchExclusions}, baseDirectory,
                                     preserving ? std::optional(FilePaths::localPath(*preserving)) : std::nullopt);
}

std::expected<void, WorkspaceFileError> WindowFolders::writeWorkspace(const QUrl &file) const
{
    const QString path = FilePaths::localPath(file);
    // A file already at the target keeps its own keys. Saving to a new place carries over those of
    // the window's present file, so a save under another name does not lose them.
    const std::optional<QUrl> preserving = QFileInfo::exists(path) ? std::optional(file) : workspaceFileURL;
    // Paths are written relative to the target's own directory, not to that of the file whose keys
    // are kept.
    const auto bytes = workspaceFileData(parentPath(file), preserving);
    if (!bytes)
        return std::unexpected(bytes.error());
    if (const auto written = AtomicFile::write(path, *bytes); !written)
        return std::unexpected(WorkspaceFileError{written.error().message});
    return {};
}

QString WindowFolders::workspacePath(const QUrl &folder, const QString &baseDirectory)
{
    return WorkspaceFileFormat::relativePath(FilePaths::localPath(folder), baseDirectory);
}

bool WindowFolders::openWorkspace(const QUrl &file, bool rememberAsDefault)
{
    return openWorkspace(file, vscodeWorkspace(file), rememberAsDefault);
}

bool WindowFolders::isWorkspaceFile(const QString &path)
{
    // The case is ignored, so "App.CODE-WORKSPACE" counts too.
    return QFileInfo(path).suffix().compare(workspaceExtension, Qt::CaseInsensitive) == 0;
}

void WindowFolders::readWorkspace(const QUrl &file, bool rememberAsDefault, std::function<void()> done)
{
    // Each read takes the next number, and every change of the roots raises it as well. If read 5
    // is running when read 6 starts, 5 no longer matches at its end and its result is dropped,
    // though its `done` still runs.
    const quint64 serial = ++m_workspaceReadSerial;
    // The watcher is this object's: a result on its way to a closed window finds it gone.
    auto *watcher = new QFutureWatcher<std::expected<OpenedVSCodeWorkspace, WorkspaceFileError>>(this);
    // Connected before the future is set, so that a read that ends at once cannot finish
    // unnoticed.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, serial, file, rememberAsDefault, done = std::move(done)] {
        // Deleted later, not now: this runs inside the watcher's own signal, and its result is
        // still read below.
        watcher->deleteLater();
        // Compared before opening, because opening replaces the roots and so raises the serial
        // itself.
        if (serial == m_workspaceReadSerial)
            openWorkspace(file, watcher->result(), rememberAsDefault);
        if (done)
            done();
    });
    // The job holds a copy of the URL and nothing of the window, so the window may close while it
    // runs.
    watcher->setFuture(QtConcurrent::run([file] { return vscodeWorkspace(file); }));
}

bool WindowFolders::openWorkspace(const QUrl &file, const std::expected<OpenedVSCodeWorkspace, WorkspaceFileError> &opened,
                                  bool rememberAsDefault)
{
    // Covers both a failed read and a file that was read but yielded no folders. Either way the
    // window keeps the folders it had.
    if (!opened || opened->folders.isEmpty()) {
        QString message = QStringLiteral("The workspace “%1” does not contain a reachable local folder.").arg(fileName(file));
        // Why it could not be read, with the place of a syntax error, on a line of its own.
        if (!opened)
            message += u'\n' + opened.error().message;
        m_alerts.presentError(message);
        return false;
    }
    applyWorkspace(opened->folders, opened->name, file, opened->fileExclusions, opened->searchExclusions, rememberAsDefault);
    m_bookmarks.remember(file);
    // The workspace is already among the recent projects through applyWorkspace; the recent files
    // take it only when it is opened to stay.
    if (rememberAsDefault)
        AppSettings::shared().noteRecentFile(file);
    return true;
}

bool WindowFolders::saveWorkspace(const QUrl &file)
{
    if (m_workspaceFolders.isEmpty())
        return false;
    QUrl target = standardized(file);
    // The extension is appended, never swapped: "app" becomes "app.code-workspace" and "app.json"
    // becomes "app.json.code-workspace", while one that differs only in case is kept.
    if (QFileInfo(FilePaths::localPath(target)).suffix().toLower() != workspaceExtension)
        target = QUrl::fromLocalFile(FilePaths::localPath(target) + u'.' + workspaceExtension);
    // Comes before any change of state: a failed write leaves the window as it was, and
    // writeWorkspace still needs the old workspaceFileURL to find the keys to carry over.
    if (const auto written = writeWorkspace(target); !written) {
        m_alerts.presentError(cannotSave(target, written.error()));
        return false;
    }
    // Saving makes a transient root lasting, since the file becomes the window's default below.
    hasTransientFolderRoot = false;
    workspaceFileURL = target;
    setWorkspaceName(WorkspaceFileFormat::workspaceName(FilePaths::localPath(target)));
    rememberDefault(target, std::nullopt);
    m_bookmarks.remember(target);
    for (const WorkspaceFolder &folder : std::as_const(m_workspaceFolders))
        m_bookmarks.remember(folder.url);
    AppSettings &settings = AppSettings::shared();
    settings.noteRecentFile(target);
    settings.setRecentProjects(AppSettings::promoting(target, settings.recentProjects(), recentProjectLimit));
    emit workspaceFileChanged();
    return true;
}

bool WindowFolders::saveWorkspacePanel()
{
    if (m_workspaceFolders.isEmpty())
        return false;
    // Always has a value here, as the list is not empty.
    const QUrl root = *folderRoot();
    // The present file's name comes first, then the workspace's name, then that of the first root:
    // an unnamed "/src/app" proposes "app.code-workspace".
    const QString proposed = workspaceFileURL ? fileName(*workspaceFileURL)
                                              : QString(m_workspaceName.value_or(fileName(root)) + u'.' + workspaceExtension);
    // The panel starts beside the present file or, without one, beside the first root rather than
    // in it. A cancelled panel returns nothing, which counts as not saved.
    const std::optional<QUrl> chosen = m_filePanels.chooseSaveLocation(
        {proposed, parentPath(workspaceFileURL.value_or(root)), QStringLiteral("Save this project as a portable workspace"),
         workspaceExtension});
    return chosen && saveWorkspace(*chosen);
}

bool WindowFolders::newWorkspacePanel()
{
    QList<WorkspaceFolder> folders;
    // Starts empty, unlike in addWorkspaceFolders: the new workspace replaces the present roots,
    // so a folder already open may be chosen again.
    QSet<QString> taken;
    for (const QUrl &url : m_filePanels.chooseFolders({QStringLiteral("Choose the folders for the new workspace"), QStringLiteral("Choose"), true})) {
        const QUrl folder = standardized(url);
        const QString canonical = PathKey::canonicalPath(folder);
        if (!isDirectory(folder) || taken.contains(canonical))
            continue;
        taken.insert(canonical);
        folders << WorkspaceFolder{folder, std::nullopt};
    }
    if (folders.isEmpty())
        return false;
    // Clears the former name and file, so the save panel proposes a name from the first chosen
    // folder and does not point at the old workspace file.
    applyWorkspace(folders, std::nullopt, std::nullopt, {}, {}, true);
    // A cancelled save leaves the folders in the window as a workspace without a file.
    return saveWorkspacePanel();
}

// --- Session restore -------------------------------------------------------------------------

bool WindowFolders::restoreWorkspaceFile(const QUrl &file)
{
    const auto opened = vscodeWorkspace(file);
    // Fails without an alert, unlike openWorkspace, and leaves it to the caller to fall back on
    // something else.
    if (!opened || opened->folders.isEmpty())
        return false;
    hasTransientFolderRoot = false;
    // Calls installFolders directly, since applyWorkspace would also add bookmarks and a recent
    // entry and open the sidebar.
    installFolders(opened->folders, opened->name, file, opened->fileExclusions, opened->searchExclusions);
    m_defaults.setString(FilePaths::localPath(file), workspaceFileKey());
    return true;
}

bool WindowFolders::restoreFolderRoot(const QUrl &folder)
{
    if (!isDirectory(folder))
        return false;
    hasTransientFolderRoot = false;
    installFolders({WorkspaceFolder{folder, std::nullopt}}, std::nullopt, std::nullopt, {}, {});
    m_defaults.setString(FilePaths::localPath(folder), workspaceFolderKey());
    return true;
}

// --- Changes on disk ---------------------------------------------------------------------------

// What exists changed: the tree lists again, which also shows new contents. Otherwise only the
// contents changed.
void WindowFolders::applyFolderChange(FolderChange change)
{
    // Checked first because listing again covers new contents too: a change with both parts raises
    // only the refresh token. One with neither signals nothing.
    if (change.contains(FolderChange::structure())) {
        refreshFolderTree();
    } else if (change.contains(FolderChange::contents())) {
        folderContentToken = QUuid::createUuid();
        emit folderContentTokenChanged();
    } else {
        return;
    }
    emit changed();
}

void WindowFolders::refreshFolderTree()
{
    // A new UUID each time, so whoever compares it with the last one seen notices even two
    // refreshes in a row.
    folderRefreshToken = QUuid::createUuid();
    emit folderRefreshTokenChanged();
}

void WindowFolders::noteFoldersChanged()
{
    refreshFolderTree();
    emit NotificationHub::shared().pluginPanelsNeedRefresh();
}
