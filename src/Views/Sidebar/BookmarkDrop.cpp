/*
 * Reduces a drop position to a folder and an optional item to go in front of, then applies the
 * dropped data there. Files take precedence over text, both in the proposed action and in
 * perform().
 */
#include "Views/Sidebar/BookmarkDrop.h"

#include "Core/Bookmarks/BookmarkLibrary.h"
#include "Views/Sidebar/BookmarkRow.h"

#include <QMimeData>
#include <QUrl>

namespace {

QList<QUrl> fileURLs(const QMimeData &data)
{
    QList<QUrl> files;
    for (const QUrl &url : data.urls())
        if (url.isLocalFile())
            files << url;
    return files;
}

} // namespace

BookmarkDrop BookmarkDrop::onList(BookmarkLibrary &library, bool isSearching)
{
    return {&library, std::nullopt, std::nullopt, !isSearching};
}

BookmarkDrop BookmarkDrop::onRow(BookmarkLibrary &library, const BookmarkRow &row, bool isSearching)
{
    if (row.item.isFolder())
        return {&library, row.item.id, std::nullopt, !isSearching};
    return {&library, row.parentID, row.item.id, !isSearching};
}

bool BookmarkDrop::carriesBookmarks(const QMimeData &data)
{
    return !fileURLs(data).isEmpty() || data.hasText();
}

Qt::DropAction BookmarkDrop::proposedAction(const QMimeData &data)
{
    return fileURLs(data).isEmpty() ? Qt::MoveAction : Qt::CopyAction;
}

bool BookmarkDrop::perform(const QMimeData &data) const
{
    if (!isEnabled || !library)
        return false;
    if (const QList<QUrl> files = fileURLs(data); !files.isEmpty()) {
        for (const QUrl &file : files) {
            // A file the library does not add is skipped, and the rest still go in.
            if (!library->add(file, into))
                continue;
            if (!before)
                continue;
            // add() takes no position, so the new bookmark is looked up by its file and then
            // moved. Dropping A and B on X gives A, B, X, since each goes directly in front of X.
            if (const std::optional<BookmarkItem> bookmark = library->item(file))
                library->move(bookmark->id, into, before);
        }
        return true;
    }
    if (!data.hasText())
        return false;
    const QString text = data.text().trimmed();
    // The length check admits only the plain form with hyphens, since fromString() also accepts an
    // id in braces.
    if (const QUuid id = QUuid::fromString(text); text.size() == 36 && !id.isNull())
        library->move(id, into, before);
    return true;
}
