#pragma once

#include "Core/Bookmarks/BookmarkItem.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <expected>

// The content of "Bookmarks.json": one object with "version" and "items", both required.
namespace BookmarkFile {

// The version this program writes; a file of a later one is read but never written.
inline constexpr qint64 currentVersion = 1;

struct Contents {
    qint64 version = currentVersion;
    QList<BookmarkItem> items;
};

// The message says what made the data unreadable.
[[nodiscard]] std::expected<Contents, QString> decode(const QByteArray &data);

// Version 1 and `items`, pretty-printed with sorted keys.
QByteArray encode(const QList<BookmarkItem> &items);

} // namespace BookmarkFile
