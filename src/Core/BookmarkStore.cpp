/*
 * Answers whether a path can be reached, first from two in-memory tables keyed by canonical path
 * and then from the disk. The constructor fills the table of bookmarks once from the user
 * defaults. The shared instance has a mutex of its own, apart from the lock of the tables.
 */
#include "Core/BookmarkStore.h"

#include "Core/FindEngine.h"
#include "Platform/UserDefaults.h"

#include <QFileInfo>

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

} // namespace

BookmarkStore::BookmarkStore(UserDefaults &defaults, QString key)
    : m_defaults(defaults), m_key(std::move(key))
{
    const auto stored = m_defaults.dictionaryForKey(m_key);
    if (!stored)
        return;
    // Filled aside and moved in only after the last entry has passed, so one value of another type
    // leaves the member table empty, not half loaded.
    QHash<QString, QByteArray> bookmarks;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        if (it.value().typeId() != QMetaType::QByteArray)
            return;
        bookmarks.insert(it.key(), it.value().toByteArray());
    }
    m_bookmarks = std::move(bookmarks);
}

BookmarkStore &BookmarkStore::shared()
{
    // Covers only the look-up and creation: the returned reference dies with
    // `resetSharedForTesting()`.
    QMutexLocker locker(&sharedStoreMutex());
    auto &store = sharedStore();
    if (!store)
        store = std::make_unique<BookmarkStore>(UserDefaults::standard(),
                                                QStringLiteral("securityScopedBookmarks"));
    return *store;
}

void BookmarkStore::resetSharedForTesting()
{
    QMutexLocker locker(&sharedStoreMutex());
    sharedStore().reset();
}

bool BookmarkStore::isReachable(const QString &path) const
{
    const QString canonical = FindEngine::canonicalPath(QUrl::fromLocalFile(path));
    {
        QMutexLocker locker(&m_lock);
        if (m_bookmarks.contains(canonical) || m_accessed.contains(canonical))
            return true;
    }
    return QFileInfo::exists(path);
}
