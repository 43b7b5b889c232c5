#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <memory>
#include <optional>

class UserDefaults;

// Lasting access to files and folders the user chose, kept by canonical path
// (`PathKey::canonicalPath`) so that every spelling of one location shares one entry. Any
// thread may call it; one lock guards both tables and is never held across file-system work. A
// second lock orders the writes of the table to the user defaults, so that the newest table is
// the one that stays: a copy older than one already written is not written.
//
// Linux has no sandbox to grant access, so a bookmark here is the location's canonical path
// with the device and inode of what stood there when it was made. It resolves while something
// exists at that path (a different item there makes it stale, and it is made afresh); once
// nothing does, it fails and is forgotten. A file moved or renamed since is not followed.
// Starting and stopping access always succeed and change nothing.
class BookmarkStore {
public:
    // Loads the kept bookmarks from `key` of `defaults`: only a dictionary whose every value is
    // data counts, anything else leaves the table empty.
    BookmarkStore(UserDefaults &defaults, QString key);
    // Gives back the access started through this store.
    ~BookmarkStore();

    BookmarkStore(const BookmarkStore &) = delete;
    BookmarkStore &operator=(const BookmarkStore &) = delete;

    // Over the standard user defaults, key "securityScopedBookmarks"; made on first use.
    static BookmarkStore &shared();
    // Forgets the shared store, so that the next `shared()` reads the current standard defaults.
    static void resetSharedForTesting();

    // True when the store keeps a bookmark or has started access for the path's canonical form;
    // otherwise whether a file or folder exists at the path as spelled.
    bool isReachable(const QString &path) const;

    // Keeps a bookmark for the location under its canonical path, replacing an older one. A
    // location that cannot be bookmarked (nothing is there) is simply not kept.
    void remember(const QUrl &url);

    // The URL to use for `url`: the location a kept bookmark resolves to when that is another
    // one, else `url` itself. The first resolution of a location in a launch starts its access;
    // later ones reuse it.
    QUrl resolving(const QUrl &url);

    // Drops the bookmark kept under a canonical path. Access already started stays.
    void forget(const QString &path);

    // Keeps only the bookmarks of the canonical forms of `paths`, and writes the table back even
    // when nothing was dropped. Access already started stays.
    void retainOnly(const QStringList &paths);

    // While one lives, bookmarks kept are written to the defaults once, when the last one
    // ends, rather than the whole table at each: for keeping many at once, as opening a
    // thousand files does. Any thread.
    class Batch {
    public:
        explicit Batch(BookmarkStore &store);
        ~Batch();
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        BookmarkStore &m_store;
    };

private:
    // The location a canonical path's bookmark stands for, with access started; none when the
    // store keeps nothing for it or its bookmark no longer resolves (it is forgotten then).
    std::optional<QUrl> resolved(const QString &path);
    // The table as it is now, numbered for `persist`; to be called under `m_lock`.
    struct Copy {
        QHash<QString, QByteArray> bookmarks;
        quint64 generation = 0;
    };
    Copy copyLocked();
    void persist(const Copy &copy);

    QHash<QString, QByteArray> m_bookmarks;
    // How many times the table has changed, and which change the defaults hold.
    quint64 m_generation = 0;
    quint64 m_persistedGeneration = 0;
    // Open batches, and whether the table changed under them without being written.
    int m_batches = 0;
    bool m_changedInBatch = false;
    QHash<QString, QUrl> m_accessed;
    UserDefaults &m_defaults;
    const QString m_key;
    mutable QMutex m_lock;
    // Held while the defaults take a copy, never while `m_lock` is.
    QMutex m_persistLock;
};
