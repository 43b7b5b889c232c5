#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

// One entry of the bookmark tree: a file bookmark (it has a path) or a bookmark folder, which
// only groups bookmarks and exists nowhere on disk.
struct BookmarkItem {
    QUuid id = QUuid::createUuid();
    // The label shown. A file bookmark starts with the file's name; only an explicit rename
    // changes it, never a rename on disk.
    QString name;
    // The bookmarked file's absolute path; none for a folder.
    std::optional<QString> path;
    // A folder's contents in the user's order; a file keeps none.
    QList<BookmarkItem> children;
    // Whether a folder shows its children.
    bool isExpanded = true;

    bool isFolder() const { return !path.has_value(); }

    static BookmarkItem file(const QString &path);
    static BookmarkItem folder(const QString &name);

    // "id" in upper case, "path" only for files, "children" always.
    QJsonObject toJson() const;
    // Every key may be missing (or null): a new id, an empty name, a folder, no children,
    // expanded. A key of the wrong type or an id that is no UUID makes the item unreadable;
    // the message says which.
    [[nodiscard]] static std::expected<BookmarkItem, QString> fromJson(const QJsonObject &object);

    // All five fields, children element by element. Defaulted where the type is complete, so
    // that the list of children compares as a list.
    friend bool operator==(const BookmarkItem &, const BookmarkItem &);
};
