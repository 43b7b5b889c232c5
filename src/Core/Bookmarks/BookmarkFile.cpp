/*
 * Converts between the bytes of the bookmark file and a list of items. Decoding is all or nothing:
 * it checks the version, then the list, then passes each object to `BookmarkItem::fromJson` and
 * returns the first error met. Encoding always stamps the current version, so a caller must not
 * use it over a file of a later one.
 */
#include "Core/Bookmarks/BookmarkFile.h"

#include "Platform/Json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace BookmarkFile {

namespace {

const QString versionKey = QStringLiteral("version");
const QString itemsKey = QStringLiteral("items");

} // namespace

std::expected<Contents, QString> decode(const QByteArray &data)
{
    auto object = Json::parseObject(data);
    if (!object)
        return std::unexpected(object.error().message);
    // A missing key gives an undefined value, which the type checks below reject just as they do a
    // wrong type.
    const QJsonValue version = object->value(versionKey);
    const QJsonValue items = object->value(itemsKey);
    // A whole number only: 1.5 is no version.
    if (!version.isDouble() || version.toDouble() != static_cast<double>(version.toInteger()))
        return std::unexpected(QStringLiteral("The bookmarks have no version."));
    if (!items.isArray())
        return std::unexpected(QStringLiteral("The bookmarks have no list of items."));
    Contents contents;
    // A version above `currentVersion` passes here; comparing the two is left to the caller.
    contents.version = version.toInteger();
    for (const QJsonValue &value : items.toArray()) {
        if (!value.isObject())
            return std::unexpected(QStringLiteral("A bookmark is not an object."));
        auto item = BookmarkItem::fromJson(value.toObject());
        if (!item)
            return std::unexpected(item.error());
        contents.items << std::move(*item);
    }
    return contents;
}

QByteArray encode(const QList<BookmarkItem> &items)
{
    QJsonArray array;
    for (const BookmarkItem &item : items)
        array.append(item.toJson());
    QJsonObject object;
    object.insert(itemsKey, array);
    object.insert(versionKey, currentVersion);
    return Json::writePretty(object);
}

} // namespace BookmarkFile
