#pragma once

#include "Core/Bookmarks/BookmarkItem.h"

#include <QMetaType>
#include <QString>
#include <QUuid>

#include <optional>

// One line of the bookmarks panel as it is drawn: the item and what it derives from its place
// and state when the panel is rebuilt.
struct BookmarkRow {
    BookmarkItem item;
    // The folder whose child the row is; none at the top level.
    std::optional<QUuid> parentID;
    // 0 at the top level.
    int level = 0;
    // A folder drawn with its children (always while searching).
    bool isOpen = false;
    // A file that is there (or held by a grant); folders always are.
    bool isReachable = true;
    // Selected, or the file in front.
    bool isHighlighted = false;

    QString symbolName() const;
    QString helpText() const;

    friend bool operator==(const BookmarkRow &, const BookmarkRow &) = default;
};

Q_DECLARE_METATYPE(BookmarkRow)
