#pragma once

#include <QUuid>

#include <optional>

class BookmarkLibrary;
class QMimeData;
struct BookmarkRow;

// Where a drop on the bookmarks panel lands, and taking it: dropped files become bookmarks
// (an already bookmarked file moves only when dropped on a file row), and a bookmark row's id,
// dragged as plain text, moves that bookmark. Nothing is taken while the panel searches.
struct BookmarkDrop {
    BookmarkLibrary *library = nullptr;
    // The destination folder; none for the top level.
    std::optional<QUuid> into;
    // The item a dropped one goes in front of; none for the end.
    std::optional<QUuid> before;
    bool isEnabled = true;

    // The empty part of the list: the end of the top level.
    static BookmarkDrop onList(BookmarkLibrary &library, bool isSearching);
    // A folder row: the end of that folder. A file row: in front of it, in its folder.
    static BookmarkDrop onRow(BookmarkLibrary &library, const BookmarkRow &row, bool isSearching);

    // Whether the data holds anything the panel takes (files or text).
    static bool carriesBookmarks(const QMimeData &data);
    // Files are copied in; a dragged row is moved.
    static Qt::DropAction proposedAction(const QMimeData &data);
    // Whether the drop was taken; a text that is no bookmark id is taken and changes nothing.
    bool perform(const QMimeData &data) const;
};
