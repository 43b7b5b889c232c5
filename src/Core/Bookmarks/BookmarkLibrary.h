#pragma once

#include "Core/Bookmarks/BookmarkItem.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

class BookmarkStore;
class SerialQueue;

// The user's bookmark tree, one for the whole application and shown by every window: file
// bookmarks and bookmark folders in the user's order, kept in "Bookmarks.json". Main thread
// only; the file is written on a queue of its own from a copy of the tree.
//
// Three index sets (paths as stored, their canonical forms and their file names) answer the
// constant "is this file bookmarked?" of tabs, menus and the folder tree without walking the
// tree, and resolve links on disk only for a file whose name is bookmarked.
//
// Every edit that changes the tree publishes it (`changed`), rebuilds the indexes and saves.
// A file written by a newer version is shown but never written: edits to it are refused, with
// `editRefused`, rather than kept in memory only to be lost at the next launch.
class BookmarkLibrary : public QObject {
    Q_OBJECT

public:
    // Root items are at level 1; nothing lies deeper than this.
    static constexpr int maxLevel = 8;
    static constexpr auto fileName = "Bookmarks.json";

    struct FolderEntry {
        BookmarkItem folder;
        // 0 at the top level.
        int depth = 0;
    };

    // A library in memory only, with no file and no grant store.
    explicit BookmarkLibrary(QObject *parent = nullptr);
    // Reads (and repairs) "Bookmarks.json" in `directory`, which is created when first written.
    // `grants` may be none.
    BookmarkLibrary(const QString &directory, BookmarkStore *grants, QObject *parent = nullptr);
    // Finishes the writes still queued.
    ~BookmarkLibrary() override;

    // The application's one library, in the application's data folder with the shared grant
    // store; made on first use.
    static BookmarkLibrary &shared();
    // The shared library when something made it, else none: quitting need not make it to drain it.
    static BookmarkLibrary *sharedIfMade();
    // Forgets the shared library (after its writes), so that the next `shared()` reads the
    // current data folder.
    static void resetSharedForTesting();

    const QList<BookmarkItem> &items() const { return m_items; }
    // The file read is of a newer version; it is never written and edits are refused.
    bool isReadOnly() const { return m_isReadOnly; }
    // Where the library is kept; none for one in memory.
    const std::optional<QString> &filePath() const { return m_filePath; }
    // Where an unreadable file was, or will be, set aside before the first write; none when the
    // file read well (or there was none).
    const std::optional<QString> &setAsidePath() const { return m_setAsidePath; }
    // The text shown when an edit is refused.
    static QString readOnlyMessage();

    // --- Queries ------------------------------------------------------------------------------
    // The file's bookmark, matched by canonical path.
    std::optional<BookmarkItem> item(const QUrl &file) const;
    // The quick membership test of the indexes alone.
    bool contains(const QUrl &file) const;
    std::optional<BookmarkItem> item(const QUuid &id) const;
    // Depth-first, an item before its children.
    static std::optional<BookmarkItem> find(const QUuid &id, const QList<BookmarkItem> &items);
    // The first file item whose file URL satisfies `where`; folders are searched, not tested.
    static std::optional<BookmarkItem> firstFile(const QList<BookmarkItem> &items,
                                                 const std::function<bool(const QUrl &)> &where);
    static void walk(const QList<BookmarkItem> &items, const std::function<void(const BookmarkItem &)> &visit);
    // The paths of all file items, depth-first.
    QStringList bookmarkedPaths() const;
    // Every folder with its depth, depth-first; files and what lies below them are skipped.
    QList<FolderEntry> folderList() const;
    // The tree pruned to what matches `query` (blanks around it ignored; a blank query is no
    // search): an item whose name matches stays whole, a file whose file name matches stays,
    // and a folder keeps only its matching descendants. Case and accents do not count.
    QList<BookmarkItem> filtered(const QString &query) const;
    // Whether something is at the bookmarked path now.
    bool isReachable(const QString &path) const;

    // --- Edits (BookmarkLibraryEdits.cpp) --------------------------------------------------------
    // Bookmarks a file at the end of the root or of a folder; the existing bookmark when there
    // is one (nothing moves); none when the folder is gone, is a file, or is too deep.
    std::optional<BookmarkItem> add(const QUrl &file, const std::optional<QUuid> &into = std::nullopt);
    // Removes the file's bookmark, or adds one at the end of the root; true only when it added.
    bool toggle(const QUrl &file);
    // The item and everything below it.
    void remove(const QUuid &id);
    // Blanks around the name are dropped; a blank name changes nothing.
    void rename(const QUuid &id, const QString &name);
    // An empty folder at the end of the root or of `parent`; a blank name gives "New Folder".
    std::optional<BookmarkItem> addFolder(const QString &name, const std::optional<QUuid> &parent = std::nullopt);
    // Into the root or a folder, before `before` or last. Refused into itself or below itself,
    // or past the nesting limit.
    bool move(const QUuid &id, const std::optional<QUuid> &into, const std::optional<QUuid> &before);
    // A folder shows or hides its children. Allowed also for a library that is not written: it
    // is how the tree is shown, not what it holds.
    void setExpanded(const QUuid &id, bool expanded);
    // A file or folder was renamed or moved on disk: the bookmarks at or under it follow.
    void noteItemMoved(const QUrl &from, const QUrl &to);
    // A file or folder was deleted on disk: the bookmarks at or under it go; folders stay.
    void noteItemDeleted(const QUrl &url);
    void removeAll();

    // Returns once every write submitted so far is on disk (or has failed).
    void waitForWrites();

signals:
    // The tree changed.
    void changed();
    // An edit was refused because the file is of a newer version; `message` says so.
    void editRefused(const QString &message);

private:
    void read();
    // Repair on reading: too deep levels dropped, later duplicates of a file dropped, files'
    // children dropped, empty names filled in.
    static QList<BookmarkItem> pruned(const QList<BookmarkItem> &items, int depth, QSet<QString> &seen);
    void reindex();
    void save();
    void write(const QByteArray &data);
    // Publishes `items`, reindexes and saves.
    void commit(QList<BookmarkItem> items);
    // False, after saying why, while the library may not be written.
    bool mayEdit();
    bool insert(BookmarkItem item, const std::optional<QUuid> &into, const std::optional<QUuid> &before);
    static bool insert(BookmarkItem item, const std::optional<QUuid> &into, const std::optional<QUuid> &before,
                       QList<BookmarkItem> &items);
    static std::optional<BookmarkItem> remove(const QUuid &id, QList<BookmarkItem> &items);
    static bool mutate(const QUuid &id, QList<BookmarkItem> &items, const std::function<void(BookmarkItem &)> &change);
    static int depth(const QUuid &id, const QList<BookmarkItem> &items, int level);
    static int height(const BookmarkItem &item);
    // Whether the item may go into `into` of `items` (none: the root) by the nesting limit.
    static bool fits(const BookmarkItem &item, const std::optional<QUuid> &into, const QList<BookmarkItem> &items);
    static bool rewritePaths(QList<BookmarkItem> &items, const std::function<std::optional<QString>(const QString &)> &rewrite);
    static QList<BookmarkItem> filter(const QList<BookmarkItem> &items, const QString &query);

    QList<BookmarkItem> m_items;
    QSet<QString> m_paths;
    QSet<QString> m_canonicalPaths;
    QSet<QString> m_names;
    std::optional<QString> m_filePath;
    BookmarkStore *m_grants = nullptr;
    bool m_isReadOnly = false;
    std::optional<QString> m_setAsidePath;
    // Touched only on the queue once the file has been read: whether the unreadable file is
    // still to be set aside.
    bool m_mustSetAside = false;
    // Last, so that it goes (after finishing its work) before the state its work reads.
    std::unique_ptr<SerialQueue> m_queue;
};
