/*
 * Converts a map of settings to indented JSON text and back. Encoding and decoding are two sets of
 * functions that call each other for nested maps and lists, and they mirror one another, so a
 * change to a tag or to key escaping must be made on both sides. While decoding, an invalid
 * QVariant means "nothing to keep", and both the map and the list loops drop it.
 */
#include "Platform/UserDefaultsJson.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>

namespace {

const QString dataTag = QStringLiteral("$data");
const QString dateTag = QStringLiteral("$date");
const QLatin1Char tagMark('$');

QJsonValue encodeValue(const QVariant &value);
QVariant decodeValue(const QJsonValue &value);

// A dictionary key "$data" is stored as "$$data", so {"$data": "x"} from a caller is not read back
// as binary data.
QString escapedKey(const QString &key)
{
    return key.startsWith(tagMark) ? tagMark + key : key;
}

// Takes off one "$" where there are two: "$$$a" gives "$$a". A key written by hand with a single
// "$" stays as it is.
QString unescapedKey(const QString &key)
{
    return key.startsWith(QStringLiteral("$$")) ? key.mid(1) : key;
}

QJsonObject encodeMap(const QVariantMap &map)
{
    QJsonObject object;
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        object.insert(escapedKey(it.key()), encodeValue(it.value()));
    return object;
}

QJsonArray encodeList(const QVariantList &list)
{
    QJsonArray array;
    for (const QVariant &item : list)
        array.append(encodeValue(item));
    return array;
}

// Has cases just for the types that UserDefaultsValue::normalized produces. Values must be in that
// form first: a plain int, for example, matches no case, is written as null and is gone when the
// file is read.
QJsonValue encodeValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
        return value.toString();
    case QMetaType::QByteArray:
        return QJsonObject{{dataTag, QString::fromLatin1(value.toByteArray().toBase64())}};
    case QMetaType::QDateTime:
        return QJsonObject{{dateTag, value.toDateTime().toUTC().toString(Qt::ISODateWithMs)}};
    case QMetaType::QVariantList:
        return encodeList(value.toList());
    case QMetaType::QVariantMap:
        return encodeMap(value.toMap());
    default:
        return QJsonValue::Null;
    }
}

// Keys "$a" and "$$a" in one object both become "$a"; the one visited later replaces the other.
QVariantMap decodeMap(const QJsonObject &object)
{
    QVariantMap map;
    for (auto it = object.constBegin(); it != object.constEnd(); ++it) {
        QVariant value = decodeValue(it.value());
        if (value.isValid())
            map.insert(unescapedKey(it.key()), value);
    }
    return map;
}

QVariantList decodeList(const QJsonArray &array)
{
    QVariantList list;
    list.reserve(array.size());
    for (const QJsonValue &item : array) {
        QVariant value = decodeValue(item);
        // A dropped item leaves no gap: [1, null, 3] becomes [1, 3].
        if (value.isValid())
            list.append(value);
    }
    return list;
}

// A tag whose text does not decode is kept as the dictionary it looks like, so nothing is lost.
QVariant decodeTagged(const QJsonObject &object)
{
    // The size test comes first because an empty object has no first entry to look at.
    if (object.size() != 1 || !object.begin().value().isString())
        return QVariant();
    const QString text = object.begin().value().toString();
    if (object.begin().key() == dataTag) {
        // Strict decoding, since skipping bad characters would yield different bytes. After a
        // failure {"$data": "@@"} becomes a dictionary with the key "$data", which the next write
        // stores as "$$data".
        auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(),
                                                      QByteArray::AbortOnBase64DecodingErrors);
        return decoded ? QVariant(*decoded) : QVariant();
    }
    if (object.begin().key() == dateTag) {
        // An offset in the text is honoured: 21:30 at +02:00 becomes 19:30 UTC.
        const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
        return date.isValid() ? QVariant(date.toUTC()) : QVariant();
    }
    return QVariant();
}

QVariant decodeObject(const QJsonObject &object)
{
    QVariant tagged = decodeTagged(object);
    return tagged.isValid() ? tagged : QVariant(decodeMap(object));
}

QVariant decodeValue(const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Bool:
    case QJsonValue::Double:
    case QJsonValue::String:
        return value.toVariant();
    case QJsonValue::Array:
        return decodeList(value.toArray());
    case QJsonValue::Object:
        return decodeObject(value.toObject());
    default:
        return QVariant();
    }
}

} // namespace

namespace UserDefaultsJson {

QByteArray serialize(const QVariantMap &values)
{
    // Qt writes U+FEFF as it is and its reader drops one that starts a string; the file can
    // hold it only inside strings, so its bytes are spelled as the escape that reads back.
    return QJsonDocument(encodeMap(values))
        .toJson(QJsonDocument::Indented)
        .replace("\xEF\xBB\xBF", "\\ufeff");
}

std::expected<QVariantMap, UserDefaultsError> parse(const QByteArray &text)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(UserDefaultsError{error.errorString()});
    if (!document.isObject())
        return std::unexpected(UserDefaultsError{QStringLiteral("it does not hold a JSON object")});
    // The root goes straight to decodeMap, so a file that consists of a single tag is still a map
    // with that one key, not a data or date value.
    return decodeMap(document.object());
}

} // namespace UserDefaultsJson
