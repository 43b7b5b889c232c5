/*
 * Keeps inotify watches over the root trees and turns the kernel's raw events into `FolderEvent`
 * values. `watchRoots` walks the trees first; `takeEvents` then reads what is waiting and changes
 * the watches while it goes through it, so an event is looked up against the maps as the events
 * before it left them. `m_paths` finds the path for a watch number and `m_watches` the number for
 * a path, so code that adds or drops a watch has to change both. Once `m_limitReached` is set it
 * stays set, and `watchTree` adds nothing more.
 */
#include "Core/Folders/FolderWatchTree.h"

#include "Core/Folders/HiddenNames.h"

#include <QFile>

#include <cerrno>

#include <dirent.h>
#include <sys/inotify.h>
#include <sys/stat.h>

namespace {

// `IN_ONLYDIR` makes the watch fail if the path has become something other than a folder since it
// was listed, `IN_DONT_FOLLOW` keeps it off the target of a link, and `IN_EXCL_UNLINK` ends events
// for files that are deleted but still open.
constexpr std::uint32_t watchedEvents = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY
    | IN_ATTRIB | IN_CLOSE_WRITE | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;
constexpr std::uint32_t changesWhatExists = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO;

// For "/a/.git" the last slash is at 2, so the name starts at 3. Without a slash the index is -1
// and the whole text is the name.
QString lastPathComponent(const QString &path)
{
    return path.sliced(path.lastIndexOf(u'/') + 1);
}

QString child(const QString &folder, const QString &name)
{
    // The root "/" already ends in a slash: "etc" below it is "/etc", not "//etc".
    return folder.endsWith(u'/') ? folder + name : QString(folder + u'/' + name);
}

bool isFolder(const QByteArray &parent, const dirent &entry)
{
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR;
    // Some file systems leave the type unknown. `lstat` then gives the answer `d_type` would have
    // given: a link to a folder is a link, not a folder.
    struct stat status;
    const QByteArray path = parent + '/' + entry.d_name;
    return ::lstat(path.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

// The folders directly inside `folder`, without following links.
QStringList subfolders(const QString &folder)
{
    QStringList found;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR *directory = ::opendir(encoded.constData());
    if (!directory)
        return found;
    while (const dirent *entry = ::readdir(directory)) {
        const char *name = entry->d_name;
        // ".." would lead the walk out of the tree. ".git" passes, as its second character is
        // neither the end nor a dot.
        if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0)))
            continue;
        if (isFolder(encoded, *entry))
            found << child(folder, QFile::decodeName(name));
    }
    ::closedir(directory);
    return found;
}

} // namespace

FolderWatchTree::FolderWatchTree(Inotify &inotify, QStringList roots, const std::atomic<bool> &stop)
    : m_inotify(inotify)
    , m_roots(std::move(roots))
    , m_stop(stop)
{
}

void FolderWatchTree::watchRoots()
{
    for (const QString &root : m_roots)
        watchTree(root);
}

bool FolderWatchTree::takeLimitReached()
{
    // Two flags, because `m_limitReached` has to stay set to hold back `watchTree` after the limit
    // was reported.
    if (!m_limitReached || m_limitReported)
        return false;
    m_limitReported = true;
    return true;
}

bool FolderWatchTree::isWatchedAtTopOnly(const QString &folder) const
{
    return HiddenNames::contains(lastPathComponent(folder)) && !m_roots.contains(folder);
}

// Each folder is watched before it is listed, so an item made meanwhile is either listed or
// reported.
void FolderWatchTree::watchTree(const QString &top)
{
    // Both conditions are looked at again before each folder, so a reached limit or a stop ends
    // the walk without emptying the list. Seeing the stop a little late costs only a few more
    // folders, which is why a relaxed load is enough.
    QStringList pending{top};
    while (!pending.isEmpty() && !m_limitReached && !m_stop.load(std::memory_order_relaxed)) {
        const QString folder = pending.takeLast();
        if (watchFolder(folder) && !isWatchedAtTopOnly(folder))
            pending += subfolders(folder);
    }
}

// True tells `watchTree` to go on into the subfolders.
bool FolderWatchTree::watchFolder(const QString &folder)
{
    const auto watch = m_inotify.addWatch(QFile::encodeName(folder), watchedEvents);
    if (!watch) {
        // Another error means the folder went or may not be read: nothing there to follow.
        if (watch.error() == ENOSPC)
            m_limitReached = true;
        return false;
    }
    // Known under this path: listed again, as after lost events. Known under another path (a
    // bind mount): watched there already.
    if (const auto known = m_paths.constFind(*watch); known != m_paths.cend())
        return *known == folder;
    m_paths.insert(*watch, folder);
    m_watches[folder] = *watch;
    return true;
}

void FolderWatchTree::forgetTree(const QString &top)
{
    const QString below = top + u'/';
    for (auto it = m_watches.lower_bound(top); it != m_watches.end() && (it->first == top || it->first.startsWith(below));) {
        // The kernel answers a removal with `IN_IGNORED`; by then `m_paths` no longer holds the
        // number and `event` passes over it.
        m_inotify.removeWatch(it->second);
        m_paths.remove(it->second);
        it = m_watches.erase(it);
    }
}

void FolderWatchTree::forgetWatch(int watch)
{
    const auto path = m_paths.constFind(watch);
    if (path == m_paths.cend())
        return;
    // The path is read through the iterator into `m_paths`, so that entry has to go last.
    m_watches.erase(*path);
    m_paths.erase(path);
}

std::vector<FolderEvent> FolderWatchTree::takeEvents()
{
    std::vector<FolderEvent> events;
    for (const Inotify::Event &raw : m_inotify.read())
        if (std::optional<FolderEvent> folderEvent = event(raw))
            events.push_back(std::move(*folderEvent));
    return events;
}

std::optional<FolderEvent> FolderWatchTree::event(const Inotify::Event &raw)
{
    // Tested before the lookup, since an overflow belongs to no watch and would be dropped there
    // as unknown.
    if (raw.mask & IN_Q_OVERFLOW) {
        // Events were lost, folders made meanwhile among them: list everything again.
        watchRoots();
        return FolderEvent{QString(), false, true};
    }
    const auto found = m_paths.constFind(raw.watch);
    if (found == m_paths.cend())
        return std::nullopt;
    // A copy, because the calls below change `m_paths` and may invalidate the iterator.
    const QString folder = *found;
    if (raw.mask & IN_IGNORED) {
        forgetWatch(raw.watch);
        return std::nullopt;
    }
    // A subfolder that goes is reported by its parent; a root that goes, by nobody else.
    if (raw.mask & (IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT))
        return m_roots.contains(folder) ? std::optional(FolderEvent{folder, false, true}) : std::nullopt;
    const QString path = raw.name.isEmpty() ? folder : child(folder, QFile::decodeName(raw.name));
    // A folder renamed inside the tree comes as `IN_MOVED_FROM`, then `IN_MOVED_TO`. If its old
    // path were still known, inotify would return the same number for it and `watchFolder` would
    // take it for a folder watched elsewhere.
    if (raw.mask & IN_ISDIR) {
        if (raw.mask & (IN_DELETE | IN_MOVED_FROM))
            forgetTree(path);
        else if ((raw.mask & (IN_CREATE | IN_MOVED_TO)) && !isWatchedAtTopOnly(folder))
            watchTree(path);
    }
    return FolderEvent{path, (raw.mask & changesWhatExists) != 0, false};
}
