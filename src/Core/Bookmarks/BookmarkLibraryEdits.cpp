/*
 * Changes a tree of bookmarks and folders and publishes each new state of it. An edit alters a
 * copy of the list, which takes the old list's place only once the change is known to fit, so a
 * rejected edit leaves the tree as it was. commit is the shared last step that swaps, reindexes,
 * announces and saves. Edits asked for by a user can raise a refusal on a read-only library, while
 * the two functions that follow changes on disk just return.
 */
#include "Core/Bookmarks/BookmarkLibrary.h"

#include "Core/FileAccess/BookmarkStore.h"

#include <QDir>

namespace {

// The paths are compared as plain text, so "/a/b/" has to become "/a/b" first; with the slash left
// on, the prefix test below would look for "/a/b//".
QString standardPath(const QUrl &url)
{
    return QDir::cleanPath(url.toLocalFile());
}

// The added slash makes the match stop at a folder boundary: "/a/b/x" lies under "/a/b", but
// "/a/bc" does not.
bool liesAtOrUnder(const QString &path, const QString &top)
{
    return path == top || path.startsWith(top + QLatin1Char('/'));
}

} // namespace

// --- Shared steps ------------------------------------------------------------------------------

bool BookmarkLibrary::mayEdit()
{
    // A refusal is announced, not just returned, so callers that first check whether there is
    // anything to do avoid a message for a request without effect.
    if (!m_isReadOnly)
        return true;
    emit editRefused(readOnlyMessage());
    return false;
}

void BookmarkLibrary::commit(QList<BookmarkItem> items)
{
    // The list arrives by value, so a caller may pass m_items itself. Reindexing comes before the
    // signal so that listeners do not meet an index built from the old list.
    m_items = std::move(items);
    reindex();
    emit changed();
    save();
}

// Only replaces m_items, and only on success; the caller still has to commit. The depth check runs
// before the item is moved from.
bool BookmarkLibrary::insert(BookmarkItem item, const std::optional<QUuid> &into, const std::optional<QUuid> &before)
{
    QList<BookmarkItem> items = m_items;
    if (!fits(item, into, items) || !insert(std::move(item), into, before, items))
        return false;
    m_items = std::move(items);
    return true;
}

// Searches the tree for the folder `into` and places the item there, or at the top level without
// one. Fails if the folder is not found or is a file bookmark. `before` is looked up only among
// the direct children of the target; if it is not there, the item goes last.
bool BookmarkLibrary::insert(BookmarkItem item, const std::optional<QUuid> &into, const std::optional<QUuid> &before,
                             QList<BookmarkItem> &items)
{
    const auto place = [&](QList<BookmarkItem> &list) {
        qsizetype at = list.size();
        if (before)
            for (qsizetype index = 0; index < list.size(); ++index)
                if (list[index].id == *before) {
                    at = index;
                    break;
                }
        // This empties `item`, so it may run once only: both users return straight after. The
        // recursive call further down passes a copy, which leaves the item whole for the next
        // branch.
        list.insert(at, std::move(item));
    };
    if (!into) {
        place(items);
        return true;
    }
    for (BookmarkItem &candidate : items) {
        if (candidate.id == *into) {
            if (candidate.path)
                return false;
            place(candidate.children);
            candidate.isExpanded = true;
            return true;
        }
        if (insert(item, into, before, candidate.children))
            return true;
    }
    return false;
}

// The item comes out with its whole subtree. Each list is searched before its children, and the
// function returns right after a removal, so no loop goes on over a changed list.
std::optional<BookmarkItem> BookmarkLibrary::remove(const QUuid &id, QList<BookmarkItem> &items)
{
    for (qsizetype index = 0; index < items.size(); ++index)
        if (items[index].id == id)
            return items.takeAt(index);
    for (BookmarkItem &item : items)
        if (auto removed = remove(id, item.children))
            return removed;
    return std::nullopt;
}

// True means that the id was found, not that `change` altered anything.
bool BookmarkLibrary::mutate(const QUuid &id, QList<BookmarkItem> &items, const std::function<void(BookmarkItem &)> &change)
{
    for (BookmarkItem &item : items) {
        if (item.id == id) {
            change(item);
            return true;
        }
        if (mutate(id, item.children, change))
            return true;
    }
    return false;
}

// Levels count from the caller's 1, which frees 0 to mean "not found" and lets the result be
// tested directly. A folder inside a top-level folder gives 2.
int BookmarkLibrary::depth(const QUuid &id, const QList<BookmarkItem> &items, int level)
{
    for (const BookmarkItem &item : items) {
        if (item.id == id)
            return level;
        if (const int found = depth(id, item.children, level + 1))
            return found;
    }
    return 0;
}

int BookmarkLibrary::height(const BookmarkItem &item)
{
    int tallest = 0;
    for (const BookmarkItem &child : item.children)
        tallest = std::max(tallest, height(child));
    return 1 + tallest;
}

bool BookmarkLibrary::fits(const BookmarkItem &item, const std::optional<QUuid> &into, const QList<BookmarkItem> &items)
{
    const int level = into ? depth(*into, items, 1) : 0;
    if (into && level == 0)
        return false;
    // The deepest descendant counts, not just the item: a folder holding one bookmark has height
    // 2, so under a parent at level 3 it reaches level 5.
    return level + height(item) <= maxLevel;
}

bool BookmarkLibrary::rewritePaths(QList<BookmarkItem> &items,
                                   const std::function<std::optional<QString>(const QString &)> &rewrite)
{
    bool changed = false;
    for (BookmarkItem &item : items) {
        if (item.path)
            if (std::optional<QString> path = rewrite(*item.path); path && *path != *item.path) {
                item.path = std::move(path);
                changed = true;
            }
        // The recursive call must stand left of the `||`. The other way round, the first change
        // would short-circuit it and leave later children with their old paths.
        changed = rewritePaths(item.children, rewrite) || changed;
    }
    return changed;
}

// --- Edits -------------------------------------------------------------------------------------

std::optional<BookmarkItem> BookmarkLibrary::add(const QUrl &file, const std::optional<QUuid> &into)
{
    // A file already bookmarked is returned where it stands, whatever `into` says and even if the
    // library is read-only.
    if (auto existing = item(file))
        return existing;
    if (!mayEdit())
        return std::nullopt;
    BookmarkItem bookmark = BookmarkItem::file(file.toLocalFile());
    if (!insert(bookmark, into, std::nullopt))
        return std::nullopt;
    if (m_grants)
        m_grants->remember(file);
    commit(m_items);
    return bookmark;
}

bool BookmarkLibrary::toggle(const QUrl &file)
{
    if (const auto existing = item(file)) {
        remove(existing->id);
        return false;
    }
    return add(file).has_value();
}

void BookmarkLibrary::remove(const QUuid &id)
{
    // An unknown id is dropped before mayEdit, so it causes no refusal message.
    if (!find(id, m_items) || !mayEdit())
        return;
    QList<BookmarkItem> items = m_items;
    remove(id, items);
    commit(std::move(items));
}

void BookmarkLibrary::rename(const QUuid &id, const QString &name)
{
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty() || !find(id, m_items) || !mayEdit())
        return;
    QList<BookmarkItem> items = m_items;
    mutate(id, items, [&trimmed](BookmarkItem &item) { item.name = trimmed; });
    commit(std::move(items));
}

std::optional<BookmarkItem> BookmarkLibrary::addFolder(const QString &name, const std::optional<QUuid> &parent)
{
    if (!mayEdit())
        return std::nullopt;
    const QString trimmed = name.trimmed();
    BookmarkItem folder = BookmarkItem::folder(trimmed.isEmpty() ? QStringLiteral("New Folder") : trimmed);
    if (!insert(folder, parent, std::nullopt))
        return std::nullopt;
    commit(m_items);
    return folder;
}

bool BookmarkLibrary::move(const QUuid &id, const std::optional<QUuid> &into, const std::optional<QUuid> &before)
{
    if (into == id)
        return false;
    const std::optional<BookmarkItem> moving = find(id, m_items);
    // An item cannot go into its own subtree: the target would leave the tree along with it.
    if (!moving || (into && find(*into, {*moving})))
        return false;
    if (!mayEdit())
        return false;
    // Room is measured after the removal, on the copy. If the item then does not fit, the copy is
    // dropped and the item keeps its old place.
    QList<BookmarkItem> items = m_items;
    remove(id, items);
    // An anchor that is the item itself is gone from the copy, so the item goes last.
    if (!fits(*moving, into, items) || !insert(*moving, into, before, items))
        return false;
    commit(std::move(items));
    return true;
}

void BookmarkLibrary::setExpanded(const QUuid &id, bool expanded)
{
    QList<BookmarkItem> items = m_items;
    if (!mutate(id, items, [expanded](BookmarkItem &item) {
            if (item.isFolder())
                item.isExpanded = expanded;
        }))
        return;
    commit(std::move(items));
}

void BookmarkLibrary::noteItemMoved(const QUrl &from, const QUrl &to)
{
    // Following the disk is no edit of the user's: a library that is not written stays as read.
    if (m_isReadOnly)
        return;
    const QString oldPath = standardPath(from);
    const QString newPath = standardPath(to);
    QList<BookmarkItem> items = m_items;
    const bool moved = rewritePaths(items, [&](const QString &path) -> std::optional<QString> {
        if (!liesAtOrUnder(path, oldPath))
            return std::nullopt;
        // The remainder keeps its leading slash: with "/a/b" moved to "/a/c", "/a/b/x.txt" becomes
        // "/a/c/x.txt". For the moved item itself the remainder is empty.
        return newPath + path.sliced(oldPath.size());
    });
    if (!moved)
        return;
    if (m_grants)
        m_grants->remember(to);
    commit(std::move(items));
}

void BookmarkLibrary::noteItemDeleted(const QUrl &url)
{
    if (m_isReadOnly)
        return;
    const QString deleted = standardPath(url);
    QList<QUuid> gone;
    walk(m_items, [&](const BookmarkItem &item) {
        // Folders have no path and are passed over, so one whose bookmarks all vanish stays behind
        // empty.
        if (item.path && liesAtOrUnder(*item.path, deleted))
            gone << item.id;
    });
    if (gone.isEmpty())
        return;
    QList<BookmarkItem> items = m_items;
    for (const QUuid &id : std::as_const(gone))
        remove(id, items);
    commit(std::move(items));
}

void BookmarkLibrary::removeAll()
{
    if (m_items.isEmpty() || !mayEdit())
        return;
    commit({});
}
