/*
 * Builds bookmark items and turns them to and from JSON objects. Reading recurses through
 * `fromJson` and `readChildren` in turn, so an error at any depth travels up and fails the whole
 * outermost item. Writing recurses the same way and must produce what the reader accepts, above
 * all for ids.
 */
#include "Core/Bookmarks/BookmarkItem.h"

#include <QFileInfo>
#include <QJsonArray>

namespace {

const QString itemIdKey = QStringLiteral("id");
const QString itemNameKey = QStringLiteral("name");
const QString itemPathKey = QStringLiteral("path");
const QString childrenKey = QStringLiteral("children");
const QString expandedKey = QStringLiteral("isExpanded");

// Undefined stands for an absent key, and an explicit null is treated the same way, so both fall
// back to a default.
bool isMissing(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

QString wrongType(const QString &key)
{
    return QStringLiteral("“%1” of a bookmark has the wrong type.").arg(key);
}

std::expected<QUuid, QString> readID(const QJsonValue &value)
{
    if (isMissing(value))
        return QUuid::createUuid();
    if (!value.isString())
        return std::unexpected(wrongType(itemIdKey));
    // Only the 36-character hyphenated form, as the file is written.
    const QString text = value.toString();
    const QUuid id = QUuid::fromString(text);
    // A failed parse yields the null UUID, so one test covers malformed text and an id of all
    // zeros. The length test turns away the braced form, which has 38 characters.
    if (text.size() != 36 || id.isNull())
        return std::unexpected(QStringLiteral("“%1” is not a bookmark id.").arg(text));
    return id;
}

std::expected<QList<BookmarkItem>, QString> readChildren(const QJsonValue &value)
{
    if (isMissing(value))
        return QList<BookmarkItem>{};
    if (!value.isArray())
        return std::unexpected(wrongType(childrenKey));
    QList<BookmarkItem> children;
    for (const QJsonValue &child : value.toArray()) {
        if (!child.isObject())
            return std::unexpected(wrongType(childrenKey));
        auto item = BookmarkItem::fromJson(child.toObject());
        if (!item)
            return std::unexpected(item.error());
        children << std::move(*item);
    }
    return children;
}

} // namespace

bool operator==(const BookmarkItem &, const BookmarkItem &) = default;

BookmarkItem BookmarkItem::file(const QString &path)
{
    BookmarkItem item;
    // The part after the last slash: "/a/notes.txt" gives "notes.txt", and a path ending in a
    // slash gives an empty name.
    item.name = QFileInfo(path).fileName();
    item.path = path;
    return item;
}

BookmarkItem BookmarkItem::folder(const QString &name)
{
    BookmarkItem item;
    item.name = name;
    return item;
}

QJsonObject BookmarkItem::toJson() const
{
    QJsonObject object;
    // Without braces the text has the 36 characters `readID` insists on; with them the item could
    // not be read back.
    object.insert(itemIdKey, id.toString(QUuid::WithoutBraces).toUpper());
    object.insert(itemNameKey, name);
    if (path)
        object.insert(itemPathKey, *path);
    QJsonArray kids;
    for (const BookmarkItem &child : children)
        kids.append(child.toJson());
    object.insert(childrenKey, kids);
    object.insert(expandedKey, isExpanded);
    return object;
}

std::expected<BookmarkItem, QString> BookmarkItem::fromJson(const QJsonObject &object)
{
    BookmarkItem item;
    auto id = readID(object.value(itemIdKey));
    if (!id)
        return std::unexpected(id.error());
    item.id = *id;
    const QJsonValue name = object.value(itemNameKey);
    if (!isMissing(name) && !name.isString())
        return std::unexpected(wrongType(itemNameKey));
    item.name = name.toString();
    const QJsonValue path = object.value(itemPathKey);
    if (!isMissing(path) && !path.isString())
        return std::unexpected(wrongType(itemPathKey));
    // An empty string still counts as a path and makes the item a file; only a missing or null key
    // leaves it a folder.
    if (path.isString())
        item.path = path.toString();
    const QJsonValue expanded = object.value(expandedKey);
    if (!isMissing(expanded) && !expanded.isBool())
        return std::unexpected(wrongType(expandedKey));
    // The default applies only to a missing or null value, since other types were turned away
    // above.
    item.isExpanded = expanded.toBool(true);
    auto children = readChildren(object.value(childrenKey));
    if (!children)
        return std::unexpected(children.error());
    item.children = std::move(*children);
    return item;
}
