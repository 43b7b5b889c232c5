/*
 * Drives a window's folder tree: the highlighted row, what a listing shows, the keys, and
 * revealing an item. `folderSelection` holds a picked row together with the id of the document
 * active at that moment; once another document is active it no longer counts, and the highlight
 * falls back to that document's file. Selection is kept as canonical paths, while rows and
 * `expandedFolders` are spelled below the root's own URL, so `treeUrl` has to translate before the
 * two meet.
 */
#include "Core/Folders/WindowFolders.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Find/PathKey.h"
#include "Core/TextFiles/FileKind.h"
#include "Core/Window/WindowChrome.h"
#include "Platform/AtomicFileTemporary.h"
#include "Platform/FilePaths.h"

#include <QFile>
#include <QFileInfo>
#include <QPointer>

namespace {

// The root's URL with the relative path below it, the way rows and expanded paths are spelled.
QUrl treeUrl(const QUrl &root, const QString &relative)
{
    if (relative.isEmpty())
        return root;
    QString path = root.path();
    // A root of "/" has its slash already; adding one would give "//a" for the item "a".
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    QUrl row = root;
    row.setPath(path + relative);
    return row;
}

// No document is a value of its own here: a row picked while none is active stays selected until
// one is.
std::optional<QUuid> documentIdentity(const EditorDocument *document)
{
    return document ? std::optional(document->id()) : std::nullopt;
}

} // namespace

// --- The highlighted row --------------------------------------------------------------------

std::optional<QString> WindowFolders::selectedSidebarPath()
{
    const EditorDocument *active = m_activeDocument();
    if (folderSelection && folderSelection->documentID == documentIdentity(active))
        return folderSelection->path;
    // A document without a URL has no row to highlight.
    if (!active || !active->url())
        return std::nullopt;
    const QUrl &url = *active->url();
    // The resolved path is kept with the URL it came from and worked out again only when the
    // active document's URL differs.
    if (!canonicalActivePath || canonicalActivePath->url != url)
        canonicalActivePath = CanonicalPath{url, PathKey::canonicalPath(url)};
    return canonicalActivePath->path;
}

void WindowFolders::selectSidebarItem(const QUrl &url, bool opensInEditor)
{
    // An item that opens in the editor needs no selection of its own, as the highlight follows the
    // active document. Any other item is remembered until the active document changes.
    if (opensInEditor)
        folderSelection.reset();
    else
        folderSelection = FolderSelection{PathKey::canonicalPath(url), documentIdentity(m_activeDocument())};
    emit changed();
}

std::optional<QUrl> WindowFolders::selectedFolderTreeRow()
{
    const std::optional<QString> selected = selectedSidebarPath();
    if (!selected)
        return std::nullopt;
    // The canonical path is turned back into a row: with the root "/w" and the relative path
    // "src/a.c" the row is "/w/src/a.c".
    const QUrl url = QUrl::fromLocalFile(*selected);
    const std::optional<WorkspaceFolder> folder = folderContaining(url);
    if (!folder)
        return std::nullopt;
    const std::optional<QString> relative = relativePath(url, folder->url);
    if (!relative)
        return std::nullopt;
    return treeUrl(folder->url, *relative);
}

// --- Listing and visibility -----------------------------------------------------------------

const ExclusionGlobs &WindowFolders::treeExclusions()
{
    // The globs are built again only when the patterns differ from the ones they were made of. The
    // reference returned is to a member that a later call may replace, so work that outlives the
    // call takes a copy.
    if (m_treeExclusionGlobs != workspaceFileExclusions) {
        m_treeExclusionGlobs = workspaceFileExclusions;
        m_treeExclusions = ExclusionGlobs(workspaceFileExclusions);
    }
    return m_treeExclusions;
}

bool WindowFolders::isVisibleInFolderTree(const QUrl &url)
{
    const ExclusionGlobs &exclusions = treeExclusions();
    if (exclusions.isEmpty())
        return true;
    const std::optional<WorkspaceFolder> folder = folderContaining(url);
    // What can't be placed below a root can't be matched against the patterns, so it counts as
    // visible.
    if (!folder)
        return true;
    const std::optional<QString> relative = relativePath(url, folder->url);
    if (!relative)
        return true;
    return !exclusions.excludes(*relative, FilePaths::isExistingFolder(url));
}

QList<FileTreeEntry> WindowFolders::folderTreeRows(const QUrl &folder)
{
    // Lists at once on the calling thread, with a stop flag that nobody sets, and without the
    // sweep for leftovers that `folderTreeLister` does.
    const std::atomic<bool> never = false;
    return folderTreeListing(folder)(never, {});
}

// The listing is prepared here, before the job runs, and captured by value, so the job reads no
// member of the window's folders.
FileTreeEntry::Lister WindowFolders::folderTreeLister(const QUrl &folder)
{
    // A folder listed is one a person is about to look into, where what killed saves left would
    // show as files they never made. The sweep's own rules keep a save that may still be running
    // and whatever is not this user's.
    return [folder, listing = folderTreeListing(folder)](const std::atomic<bool> &stop, const FileTreeEntry::Head &head) {
        AtomicFileTemporary::removeLeftovers(QFile::encodeName(FilePaths::localPath(folder)));
        return listing(stop, head);
    };
}

FileTreeEntry::Lister WindowFolders::folderTreeListing(const QUrl &folder)
{
    const ExclusionGlobs &exclusions = treeExclusions();
    const std::optional<WorkspaceFolder> root = exclusions.isEmpty() ? std::nullopt : folderContaining(folder);
    // Unset without exclusions or outside the roots, which leads to the unfiltered listing; empty,
    // but set, for the root itself. For "src" the prefix becomes "src/" and the item "a.o" is
    // matched as "src/a.o".
    const std::optional<QString> base = root ? relativePath(folder, root->url) : std::nullopt;
    if (!base)
        return [folder](const std::atomic<bool> &stop, const FileTreeEntry::Head &head) {
            return FileTreeEntry::rows(folder, {}, &stop, head);
        };
    // The folder is resolved once; its items' relative paths follow from their names. The globs
    // are a copy, which matching leaves unchanged, so the job may run on any thread.
    const QString prefix = base->isEmpty() ? QString() : *base + QLatin1Char('/');
    return [folder, exclusions, prefix](const std::atomic<bool> &stop, const FileTreeEntry::Head &head) {
        return FileTreeEntry::rows(
            folder,
            [&exclusions, &prefix](const QUrl &url) {
                return !exclusions.excludes(QString(prefix + url.fileName()), FilePaths::isExistingFolder(url));
            },
            &stop, head);
    };
}

FileTreeNavigator WindowFolders::folderTreeNavigator()
{
    QList<QUrl> roots;
    for (const WorkspaceFolder &folder : std::as_const(m_workspaceFolders))
        roots << folder.url;
    // The callbacks are handed to the navigator and may be called after this object is gone; they
    // then report nothing expanded and no children.
    QPointer<WindowFolders> self(this);
    const auto isExpanded = [self](const QUrl &folder) { return self && self->expandedFolders.contains(folder.path()); };
    // Rows that are already listed are used as they are; without them each question for children
    // lists that folder anew.
    if (m_listedRows)
        return FileTreeNavigator(roots, isExpanded, m_listedRows->children, m_listedRows->position);
    return FileTreeNavigator(roots, isExpanded, [self](const QUrl &folder) {
        QList<QUrl> urls;
        if (self)
            for (const FileTreeEntry &entry : self->folderTreeRows(folder))
                urls << entry.url;
        return urls;
    });
}

// --- Keys -----------------------------------------------------------------------------------

void WindowFolders::pressInFolderTree(FolderTreeKey key)
{
    const FileTreeNavigator navigator = folderTreeNavigator();
    const std::optional<QUrl> current = selectedFolderTreeRow();
    // With no row selected there is nothing to move from: up and down both start at the first
    // root, and the other keys do nothing.
    if (!current) {
        if ((key == FolderTreeKey::up || key == FolderTreeKey::down) && !navigator.roots().isEmpty())
            selectFolderTreeRow(navigator.roots().first());
        return;
    }
    const bool isFolder = FilePaths::isExistingFolder(*current);
    const bool expanded = expandedFolders.contains(current->path());
    std::optional<QUrl> target;
    switch (key) {
    case FolderTreeKey::down:
        target = navigator.row(*current);
        break;
    case FolderTreeKey::up:
        target = navigator.rowBefore(*current);
        break;
    case FolderTreeKey::left:
        // The first press closes an open folder; the next one, finding it closed, goes to the
        // parent.
        if (isFolder && expanded) {
            setFolderExpanded(current->path(), false);
            return;
        }
        target = navigator.parent(*current);
        break;
    case FolderTreeKey::right:
        if (!isFolder)
            return;
        // The first press opens the folder and the next one goes to its first child. An open
        // folder without children leaves `target` unset, so the selection stays.
        if (!expanded) {
            setFolderExpanded(current->path(), true);
            return;
        }
        if (const QList<QUrl> children = navigator.children(*current); !children.isEmpty())
            target = children.first();
        break;
    case FolderTreeKey::open:
        if (isFolder)
            setFolderExpanded(current->path(), !expanded);
        else
            openFromFolderTree(*current);
        return;
    }
    if (target)
        selectFolderTreeRow(*target);
}

void WindowFolders::openFromFolderTree(const QUrl &file)
{
    // The contents are looked at only when the name doesn't tell the kind. A binary file is not
    // opened and leaves the selection as it was.
    FileKind::Kind kind = FileKind::named(file.fileName());
    if (kind == FileKind::unknown)
        kind = FileKind::contents(FilePaths::localPath(file), FileKind::sniffLimit);
    if (kind == FileKind::binary)
        return;
    // Dropped before the request, so that an older picked row doesn't hold the highlight back from
    // the document that opens.
    folderSelection.reset();
    emit openRequested(file);
}



void WindowFolders::selectFolderTreeRow(const QUrl &row)
{
    folderSelection = FolderSelection{PathKey::canonicalPath(row), documentIdentity(m_activeDocument())};
    // The new id tells a second request for the same row apart from the first.
    setRevealRequest(RevealRequest{row.path(), QUuid::createUuid(), false});
}

void WindowFolders::setFolderExpanded(const QString &path, bool expanded)
{
    // Without a real change no signal goes out. `path` must be spelled as the row's URL path,
    // which is what the other methods look up.
    if (expanded == expandedFolders.contains(path))
        return;
    if (expanded)
        expandedFolders.insert(path);
    else
        expandedFolders.remove(path);
    emit expandedFoldersChanged();
    emit changed();
}

// --- Reveal ---------------------------------------------------------------------------------

bool WindowFolders::canReveal(const QUrl &url) const
{
    return folderContaining(url).has_value();
}

bool WindowFolders::reveal(const QUrl &url)
{
    // Both lookups come before the first change, so a false result leaves the tree and the sidebar
    // untouched.
    const std::optional<WorkspaceFolder> folder = folderContaining(url);
    if (!folder)
        return false;
    const std::optional<QString> relative = relativePath(url, folder->url);
    if (!relative)
        return false;
    expandedFolders.insert(folder->url.path());
    const QStringList components = relative->split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QString walked;
    // Opens the folders above the item but not the item itself: "src/ui/a.cpp" adds "src" and
    // "src/ui". For the root there are no components, and only the root is opened.
    for (qsizetype index = 0; index + 1 < components.size(); ++index) {
        walked += (walked.isEmpty() ? QString() : QStringLiteral("/")) + components[index];
        expandedFolders.insert(treeUrl(folder->url, walked).path());
    }
    const QUrl row = treeUrl(folder->url, components.join(QLatin1Char('/')));
    // One signal for all the folders opened above. It goes out before the reveal request is set,
    // so the row's parents are expanded by the time anyone sees the request.
    emit expandedFoldersChanged();
    m_chrome.setShowSidebar(true);
    m_chrome.persist();
    emit filesPanelRequested();
    folderSelection = FolderSelection{PathKey::canonicalPath(url), documentIdentity(m_activeDocument())};
    setRevealRequest(RevealRequest{row.path(), QUuid::createUuid(), true});
    return true;
}


