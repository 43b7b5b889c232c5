/*
 * Holds the bookmark tree in memory, mirrors it to a JSON file and answers look-ups and searches
 * on it. Construction reads the file, repairs the tree with `pruned()` and builds the index sets
 * with `reindex()`; the sets must be rebuilt whenever `m_items` changes, or `contains()` answers
 * from old paths. `save()` hands a copy of the tree to the queue, where `write()` first moves an
 * unreadable file out of the way and then replaces the file atomically.
 */
#include "Core/Bookmarks/BookmarkLibrary.h"

#include "Core/Bookmarks/BookmarkFile.h"
#include "Core/FileAccess/BookmarkStore.h"
#include "Core/Find/PathKey.h"
#include "Platform/AppPaths.h"
#include "Platform/AtomicFile.h"
#include "Platform/LogCategories.h"
#include "Platform/SerialQueue.h"
#include "Platform/UserDefaults.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

namespace {

std::unique_ptr<BookmarkLibrary> &sharedLibrary()
{
    static std::unique_ptr<BookmarkLibrary> library;
    return library;
}

QString lastComponent(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString canonical(const QString &path)
{
    return PathKey::canonicalPath(path);
}

// Case, accents and other marks do not count in a search.
QString folded(const QString &text)
{
    // Decomposition splits "É" into "E" and a combining accent, which the loop then drops, so
    // "Élan" and "elan" both end as "elan".
    const QString decomposed = text.normalized(QString::NormalizationForm_KD);
    QString kept;
    kept.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing && c.category() != QChar::Mark_Enclosing)
            kept.append(c);
    return kept.toCaseFolded();
}

// A free name beside the unreadable file, stamped with the time it was set aside.
QString setAsideName(const QString &path)
{
    const QString stem = path + QStringLiteral(".unreadable-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HHmmss"));
    QString candidate = stem;
    // Tries the bare stem first, then "-2", "-3" and so on. The link test is needed because
    // `exists()` follows links and is false for one whose target is gone.
    for (int number = 2; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++number)
        candidate = stem + QLatin1Char('-') + QString::number(number);
    return candidate;
}

} // namespace

BookmarkLibrary::BookmarkLibrary(QObject *parent) : QObject(parent) {}

BookmarkLibrary::BookmarkLibrary(const QString &directory, BookmarkStore *grants, QObject *parent)
    : QObject(parent),
      m_filePath(QDir(directory).filePath(QString::fromLatin1(fileName))),
      m_grants(grants),
      m_queue(std::make_unique<SerialQueue>(QStringLiteral("com.halvenor.bookmarks")))
{
    // Runs on the constructing thread before any write can be queued, so it may set the set-aside
    // state without a lock.
    read();
}

BookmarkLibrary::~BookmarkLibrary()
{
    // Queued jobs hold a bare `this`, so they must finish while the members they use still exist.
    waitForWrites();
}

BookmarkLibrary &BookmarkLibrary::shared()
{
    // No lock guards this pointer, so making, using and resetting the shared library belong on one
    // thread.
    std::unique_ptr<BookmarkLibrary> &library = sharedLibrary();
    if (!library) {
        // Without a data folder the library lives in memory only: it has no file path, and
        // `save()` returns at once.
        if (const auto folder = AppPaths::applicationSupport())
            library = std::make_unique<BookmarkLibrary>(*folder, &BookmarkStore::shared());
        else
            library = std::make_unique<BookmarkLibrary>();
        // It keeps the shared grants, and the folder of the user's data as it was then.
        UserDefaults::dropWithShared(&BookmarkLibrary::resetSharedForTesting);
    }
    return *library;
}

BookmarkLibrary *BookmarkLibrary::sharedIfMade()
{
    return sharedLibrary().get();
}

void BookmarkLibrary::resetSharedForTesting()
{
    sharedLibrary().reset();
}

QString BookmarkLibrary::readOnlyMessage()
{
    return tr("The bookmarks were saved by a newer version of Halvenor, so this version leaves them as they are. "
              "Use the newer version to change them.");
}

// --- Reading -----------------------------------------------------------------------------------

void BookmarkLibrary::read()
{
    QFile file(*m_filePath);
    if (!file.exists())
        return;
    // Only a regular file is read: a pipe or a device in its place must not hang the start.
    const QFileInfo info(file);
    std::expected<BookmarkFile::Contents, QString> contents = std::unexpected(QString());
    // `isFile()` follows links, so a link to a regular file is read as well.
    if (info.isFile() && file.open(QIODevice::ReadOnly))
        contents = BookmarkFile::decode(file.readAll());
    else
        contents = std::unexpected(file.errorString());
    if (!contents) {
        // An empty file holds nothing to keep; anything else is kept aside before the first
        // write, so that bookmarks are never silently replaced by an empty library.
        if (info.size() > 0 || !info.isFile()) {
            // Only the name is fixed here; the file stays where it is until `write()` renames it,
            // so a session without a save leaves it untouched.
            m_setAsidePath = setAsideName(*m_filePath);
            m_mustSetAside = true;
            qCWarning(lcFiles) << "Bookmarks.json is unreadable (" << contents.error() << "); it goes to"
                               << *m_setAsidePath << "before the first write";
        }
        return;
    }
    // Items of a later version are still loaded and shown; the flag makes `save()` do nothing.
    m_isReadOnly = contents->version > BookmarkFile::currentVersion;
    QSet<QString> seen;
    // The repaired tree is not saved here; the file keeps its old content until the next `save()`.
    m_items = pruned(contents->items, 1, seen);
    reindex();
}

// Returns a repaired copy in the same order. `seen` is shared by the whole recursion, so a file
// bookmarked in two folders stays only where the depth-first walk meets it first. With a limit of
// 8, a folder at level 8 is kept, but its children would be at level 9 and are dropped.
QList<BookmarkItem> BookmarkLibrary::pruned(const QList<BookmarkItem> &items, int depth, QSet<QString> &seen)
{
    if (depth > maxLevel)
        return {};
    QList<BookmarkItem> result;
    for (BookmarkItem item : items) {
        if (item.path) {
            // Compared in canonical form, so two spellings of one location count as duplicates
            // while the stored path keeps its own spelling.
            const QString key = canonical(*item.path);
            if (seen.contains(key))
                continue;
            seen.insert(key);
            item.children.clear();
            if (item.name.isEmpty())
                item.name = lastComponent(*item.path);
        } else {
            item.children = pruned(item.children, depth + 1, seen);
            if (item.name.isEmpty())
                item.name = QStringLiteral("Folder");
        }
        result << std::move(item);
    }
    return result;
}

void BookmarkLibrary::reindex()
{
    QSet<QString> paths;
    QSet<QString> canonicalPaths;
    QSet<QString> names;
    // Folders have no path and add nothing to the sets. The names come from the paths, not from
    // the labels, so renaming a bookmark does not affect the look-up.
    walk(m_items, [&](const BookmarkItem &item) {
        if (!item.path)
            return;
        paths.insert(*item.path);
        canonicalPaths.insert(canonical(*item.path));
        names.insert(lastComponent(*item.path));
    });
    m_paths = std::move(paths);
    m_canonicalPaths = std::move(canonicalPaths);
    m_names = std::move(names);
}

// --- Writing -----------------------------------------------------------------------------------

void BookmarkLibrary::save()
{
    // A library in memory has no queue either, so this return also keeps the call below from using
    // a null pointer.
    if (!m_filePath || m_isReadOnly)
        return;
    // The tree is captured by value, so later edits on the main thread do not reach a job already
    // queued. Encoding happens on the queue too, which keeps it off the main thread.
    m_queue->async([this, items = m_items] { write(BookmarkFile::encode(items)); });
}

void BookmarkLibrary::write(const QByteArray &data)
{
    const QString path = *m_filePath;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (m_mustSetAside) {
        // A failed rename stops the write only while something still exists at the path; if the
        // file has vanished there is nothing to preserve. The early return leaves `m_mustSetAside`
        // set, so the next write tries again.
        if (!QFile::rename(path, *m_setAsidePath) && QFileInfo::exists(path)) {
            // Better no bookmarks written than the unreadable ones overwritten.
            qCWarning(lcFiles) << "Could not set the unreadable Bookmarks.json aside; it is not replaced";
            return;
        }
        m_mustSetAside = false;
    }
    if (auto written = AtomicFile::write(path, data); !written)
        qCWarning(lcFiles) << "Could not write the bookmarks:" << written.error().message;
}

void BookmarkLibrary::waitForWrites()
{
    // A library in memory has no queue and so nothing to wait for.
    if (m_queue)
        m_queue->waitUntilDrained();
}

// --- Queries -----------------------------------------------------------------------------------

bool BookmarkLibrary::contains(const QUrl &file) const
{
    const QString path = file.toLocalFile();
    // The path as stored is the common case and needs only a hash look-up.
    if (m_paths.contains(path))
        return true;
    // Resolving links on disk only for a name that is bookmarked at all.
    return m_names.contains(lastComponent(path)) && m_canonicalPaths.contains(canonical(path));
}

std::optional<BookmarkItem> BookmarkLibrary::item(const QUrl &file) const
{
    // Turns away most files cheaply, since the search below computes a canonical path for each
    // file item it passes.
    if (!contains(file))
        return std::nullopt;
    const QString key = canonical(file.toLocalFile());
    return firstFile(m_items, [&key](const QUrl &candidate) { return PathKey::canonicalPath(candidate) == key; });
}

std::optional<BookmarkItem> BookmarkLibrary::item(const QUuid &id) const
{
    return find(id, m_items);
}

// Returns a copy, so changing the result does not change the tree.
std::optional<BookmarkItem> BookmarkLibrary::find(const QUuid &id, const QList<BookmarkItem> &items)
{
    for (const BookmarkItem &item : items) {
        if (item.id == id)
            return item;
        if (auto found = find(id, item.children))
            return found;
    }
    return std::nullopt;
}

std::optional<BookmarkItem> BookmarkLibrary::firstFile(const QList<BookmarkItem> &items,
                                                       const std::function<bool(const QUrl &)> &where)
{
    for (const BookmarkItem &item : items) {
        if (item.path && where(QUrl::fromLocalFile(*item.path)))
            return item;
        if (auto found = firstFile(item.children, where))
            return found;
    }
    return std::nullopt;
}

void BookmarkLibrary::walk(const QList<BookmarkItem> &items, const std::function<void(const BookmarkItem &)> &visit)
{
    for (const BookmarkItem &item : items) {
        visit(item);
        walk(item.children, visit);
    }
}

QStringList BookmarkLibrary::bookmarkedPaths() const
{
    QStringList paths;
    walk(m_items, [&paths](const BookmarkItem &item) {
        if (item.path)
            paths << *item.path;
    });
    return paths;
}

QList<BookmarkLibrary::FolderEntry> BookmarkLibrary::folderList() const
{
    QList<FolderEntry> folders;
    // Held in a `std::function` because the lambda has to call itself by name. A folder B inside a
    // root folder A is listed right after A, with depths 1 and 0.
    const std::function<void(const QList<BookmarkItem> &, int)> collect = [&](const QList<BookmarkItem> &items, int depth) {
        for (const BookmarkItem &item : items)
            if (item.isFolder()) {
                folders << FolderEntry{item, depth};
                collect(item.children, depth + 1);
            }
    };
    collect(m_items, 0);
    return folders;
}

QList<BookmarkItem> BookmarkLibrary::filtered(const QString &query) const
{
    const QString trimmed = query.trimmed();
    if (trimmed.isEmpty())
        return m_items;
    // The query is folded once here; `filter()` expects it folded and folds only the item's side.
    return filter(m_items, folded(trimmed));
}

// Builds a new list and leaves the given one as it is. `query` must already have gone through
// `folded()`, or capitals and accents in it would never match.
QList<BookmarkItem> BookmarkLibrary::filter(const QList<BookmarkItem> &items, const QString &query)
{
    QList<BookmarkItem> kept;
    for (const BookmarkItem &item : items) {
        // A folder matched by its own name keeps its whole subtree, including children that do not
        // match.
        if (folded(item.name).contains(query)) {
            kept << item;
        } else if (item.path) {
            if (folded(lastComponent(*item.path)).contains(query))
                kept << item;
        } else if (QList<BookmarkItem> children = filter(item.children, query); !children.isEmpty()) {
            // Reached only by a folder whose own name does not match but which has a match
            // somewhere below; the copy keeps its id, name and expanded state, and only the
            // children are replaced.
            BookmarkItem copy = item;
            copy.children = std::move(children);
            kept << std::move(copy);
        }
    }
    return kept;
}

bool BookmarkLibrary::isReachable(const QString &path) const
{
    // Without a sandbox a kept grant opens nothing that is not there: the disk decides.
    return QFileInfo::exists(path);
}
