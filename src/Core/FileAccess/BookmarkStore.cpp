/*
 * Keeps a small JSON record of path, device and inode for each remembered item, and stores them
 * all under one defaults key. Changes are made under m_lock, which also hands out a numbered copy
 * of the map; the copy is then written under m_persistLock, so no thread waits on the defaults
 * while it holds m_lock. Resolving a path checks its record against the disk, drops or renews the
 * record as needed, and caches the URL for later calls.
 */
#include "Core/FileAccess/BookmarkStore.h"

#include "Core/Find/PathKey.h"
#include "Platform/Json.h"
#include "Platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QVariantMap>

#include <sys/stat.h>

namespace {

std::unique_ptr<BookmarkStore> &sharedStore()
{
    static std::unique_ptr<BookmarkStore> store;
    return store;
}

QMutex &sharedStoreMutex()
{
    static QMutex mutex;
    return mutex;
}

// These names are part of the stored format: with another path key existing records would no
// longer resolve, and with another device or inode key they would count as stale.
const QString grantPathKey = QStringLiteral("path");
const QString deviceKey = QStringLiteral("device");
const QString inodeKey = QStringLiteral("inode");

// The identity of the item at a path, following links; none when nothing is there.
std::optional<std::pair<qint64, qint64>> itemIdentity(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return std::pair{static_cast<qint64>(status.st_dev), static_cast<qint64>(status.st_ino)};
}

// What stands in for a security-scoped bookmark: the canonical path and the item found there.
std::optional<QByteArray> makeBookmark(const QUrl &url)
{
    if (!url.isLocalFile())
        return std::nullopt;
    const QString path = PathKey::canonicalPath(url);
    const auto identity = itemIdentity(path);
    if (!identity)
        return std::nullopt;
    QJsonObject bookmark;
    bookmark.insert(grantPathKey, path);
    bookmark.insert(deviceKey, identity->first);
    bookmark.insert(inodeKey, identity->second);
    return Json::writeCompact(bookmark);
}

struct Resolution {
    QUrl url;
    // Another item stands at the path now; the bookmark should be made again.
    bool isStale = false;
};

std::optional<Resolution> resolveBookmark(const QByteArray &data)
{
    const auto bookmark = Json::parseObject(data);
    if (!bookmark)
        return std::nullopt;
    const QJsonValue path = bookmark->value(grantPathKey);
    if (!path.isString() || path.toString().isEmpty())
        return std::nullopt;
    const auto identity = itemIdentity(path.toString());
    if (!identity)
        return std::nullopt;
    // A stale record still resolves. If a file with inode 41 is replaced by one with inode 57 at
    // the same path, the URL is returned with isStale set. A missing number reads as -1 and so
    // counts as a mismatch.
    const bool isStale = bookmark->value(deviceKey).toInteger(-1) != identity->first
                         || bookmark->value(inodeKey).toInteger(-1) != identity->second;
    return Resolution{QUrl::fromLocalFile(path.toString()), isStale};
}

// Nothing confines this process, so access is always granted, and giving it back is nothing.
bool startAccessing(const QUrl &)
{
    return true;
}

void stopAccessing(const QUrl &) {}

} // namespace

BookmarkStore::BookmarkStore(UserDefaults &defaults, QString key)
    : m_defaults(defaults), m_key(std::move(key))
{
    const auto stored = m_defaults.dictionaryForKey(m_key);
    if (!stored)
        return;
    // Filled apart from m_bookmarks so that loading is all or nothing: one value that is no byte
    // array leaves the store empty.
    QHash<QString, QByteArray> bookmarks;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        if (it.value().typeId() != QMetaType::QByteArray)
            return;
        bookmarks.insert(it.key(), it.value().toByteArray());
    }
    m_bookmarks = std::move(bookmarks);
}

BookmarkStore::~BookmarkStore()
{
    for (const QUrl &url : std::as_const(m_accessed))
        stopAccessing(url);
}

BookmarkStore &BookmarkStore::shared()
{
    // Held until the store is made, so that two threads asking first cannot each create one. The
    // reference returned is valid only until resetSharedForTesting().
    QMutexLocker locker(&sharedStoreMutex());
    auto &store = sharedStore();
    if (!store) {
        store = std::make_unique<BookmarkStore>(UserDefaults::standard(),
                                                QStringLiteral("securityScopedBookmarks"));
        UserDefaults::dropWithShared(&BookmarkStore::resetSharedForTesting);
    }
    return *store;
}

void BookmarkStore::resetSharedForTesting()
{
    QMutexLocker locker(&sharedStoreMutex());
    sharedStore().reset();
}

bool BookmarkStore::isReachable(const QString &path) const
{
    const QString canonical = PathKey::canonicalPath(QUrl::fromLocalFile(path));
    {
        QMutexLocker locker(&m_lock);
        // A remembered or already resolved path is answered from memory, without checking that the
        // item still exists.
        if (m_bookmarks.contains(canonical) || m_accessed.contains(canonical))
            return true;
    }
    return QFileInfo::exists(path);
}

void BookmarkStore::remember(const QUrl &url)
{
    // A URL that is not local, or whose item cannot be found, changes nothing; an earlier record
    // for it stays.
    const auto bookmark = makeBookmark(url);
    if (!bookmark)
        return;
    const QString canonical = PathKey::canonicalPath(url);
    Copy copy;
    {
        QMutexLocker locker(&m_lock);
        m_bookmarks.insert(canonical, *bookmark);
        // No copy is taken here, as the last open batch takes one that holds every change made so
        // far.
        if (m_batches > 0) {
            m_changedInBatch = true;
            return;
        }
        copy = copyLocked();
    }
    persist(copy);
}

BookmarkStore::Batch::Batch(BookmarkStore &store) : m_store(store)
{
    QMutexLocker locker(&m_store.m_lock);
    ++m_store.m_batches;
}

BookmarkStore::Batch::~Batch()
{
    Copy copy;
    {
        QMutexLocker locker(&m_store.m_lock);
        // Batches nest by count. With two open and three items remembered, the first to close
        // takes the count from 2 to 1 and returns; the second reaches 0 and writes once. forget()
        // and retainOnly() do not consult the count and write at once.
        if (--m_store.m_batches > 0 || !m_store.m_changedInBatch)
            return;
        m_store.m_changedInBatch = false;
        copy = m_store.copyLocked();
    }
    m_store.persist(copy);
}

// The path is looked up as given, so it has to be in the canonical form that remember() uses for
// its keys.
std::optional<QUrl> BookmarkStore::resolved(const QString &path)
{
    QByteArray bookmark;
    {
        QMutexLocker locker(&m_lock);
        if (const auto accessed = m_accessed.constFind(path); accessed != m_accessed.cend())
            return *accessed;
        const auto kept = m_bookmarks.constFind(path);
        if (kept == m_bookmarks.cend())
            return std::nullopt;
        // Copied out so that the lock is released before the disk is read, and before forget() or
        // remember() takes the same lock again, which would deadlock.
        bookmark = *kept;
    }
    const auto resolution = resolveBookmark(bookmark);
    if (!resolution) {
        forget(path);
        return std::nullopt;
    }
    if (startAccessing(resolution->url)) {
        QMutexLocker locker(&m_lock);
        m_accessed.insert(path, resolution->url);
    }
    // Renews the device and inode, so that the next store made from these defaults does not find
    // the record stale again.
    if (resolution->isStale)
        remember(resolution->url);
    return resolution->url;
}

QUrl BookmarkStore::resolving(const QUrl &url)
{
    const QString canonical = PathKey::canonicalPath(url);
    const auto resolvedURL = resolved(canonical);
    if (!resolvedURL)
        return url;
    // The caller's own spelling of the URL is kept unless the bookmark leads to a different item
    // path.
    return PathKey::canonicalPath(*resolvedURL) != canonical ? *resolvedURL : url;
}

void BookmarkStore::forget(const QString &path)
{
    Copy copy;
    {
        QMutexLocker locker(&m_lock);
        // Only the record goes; a URL already in m_accessed is still returned by resolved().
        m_bookmarks.remove(path);
        copy = copyLocked();
    }
    persist(copy);
}

void BookmarkStore::retainOnly(const QStringList &paths)
{
    // Paths are made canonical before the lock is taken, to match the stored keys. An empty list
    // removes every record.
    QSet<QString> kept;
    for (const QString &path : paths)
        kept.insert(PathKey::canonicalPath(QUrl::fromLocalFile(path)));
    Copy copy;
    {
        QMutexLocker locker(&m_lock);
        m_bookmarks.removeIf([&kept](const auto &entry) { return !kept.contains(entry.key()); });
        copy = copyLocked();
    }
    persist(copy);
}

BookmarkStore::Copy BookmarkStore::copyLocked()
{
    // The caller must hold m_lock: map and number are taken together, so a higher generation
    // always means a later state of the map.
    return Copy{m_bookmarks, ++m_generation};
}

// Copies reach here in any order; each holds every change before its own, so one older than
// the copy written last would only take changes back.
void BookmarkStore::persist(const Copy &copy)
{
    QVariantMap stored;
    for (auto it = copy.bookmarks.cbegin(); it != copy.bookmarks.cend(); ++it)
        stored.insert(it.key(), it.value());
    QMutexLocker locker(&m_persistLock);
    // If generation 5 is written first and 4 arrives after it, 4 is dropped. The lock covers both
    // this test and the write below, so no other copy can slip in between.
    if (copy.generation < m_persistedGeneration)
        return;
    m_persistedGeneration = copy.generation;
    m_defaults.set(stored, m_key);
}
