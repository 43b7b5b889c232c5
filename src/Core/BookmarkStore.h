#pragma once

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>
#include <QUrl>

#include <memory>

class UserDefaults;

// Lasting access to files and folders the user chose, kept by canonical path
// (`FindEngine::canonicalPath`) so that every spelling of one location shares one entry. Any
// thread may call it; one lock guards both tables and is never held across file-system work.
class BookmarkStore {
public:
    // Loads the kept bookmarks from `key` of `defaults`: only a dictionary whose every value is
    // data counts, anything else leaves the table empty.
    BookmarkStore(UserDefaults &defaults, QString key);

    BookmarkStore(const BookmarkStore &) = delete;
    BookmarkStore &operator=(const BookmarkStore &) = delete;

    // Over the standard user defaults, key "securityScopedBookmarks"; made on first use.
    static BookmarkStore &shared();
    // Forgets the shared store, so that the next `shared()` reads the current standard defaults.
    static void resetSharedForTesting();

    // True when the store keeps a bookmark or has started access for the path's canonical form;
    // otherwise whether a file or folder exists at the path as spelled.
    bool isReachable(const QString &path) const;

private:
    QHash<QString, QByteArray> m_bookmarks;
    QHash<QString, QUrl> m_accessed;
    UserDefaults &m_defaults;
    const QString m_key;
    mutable QMutex m_lock;
};
