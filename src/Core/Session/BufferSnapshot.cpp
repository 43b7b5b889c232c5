#include "Core/Session/BufferSnapshot.h"

#include "Core/Session/SessionRecordJson.h"

#include <QJsonArray>

namespace {

const QString idKey = QStringLiteral("id");
const QString pathKey = QStringLiteral("path");
const QString nameKey = QStringLiteral("name");
const QString untitledNumberKey = QStringLiteral("untitledNumber");
const QString hasUnsavedTextKey = QStringLiteral("hasUnsavedText");
const QString languageIDKey = QStringLiteral("languageID");
const QString encodingIDKey = QStringLiteral("encodingID");
const QString lineEndingKey = QStringLiteral("lineEnding");
const QString bookmarksKey = QStringLiteral("bookmarks");

std::unexpected<JsonError> keyError(const QString &key)
{
    return std::unexpected(SessionRecordJson::missingValue(u"buffer", key));
}

} // namespace

QJsonObject BufferSnapshot::toJson() const
{
    QJsonObject object;
    object.insert(idKey, SessionRecordJson::identifierText(id));
    if (path)
        object.insert(pathKey, *path);
    if (name)
        object.insert(nameKey, *name);
    object.insert(untitledNumberKey, untitledNumber);
    object.insert(hasUnsavedTextKey, hasUnsavedText);
    object.insert(languageIDKey, languageID);
    object.insert(encodingIDKey, encodingID);
    object.insert(lineEndingKey, lineEnding);
    QJsonArray lines;
    for (const qint64 line : bookmarks)
        lines.append(line);
    object.insert(bookmarksKey, lines);
    return object;
}

std::expected<BufferSnapshot, JsonError> BufferSnapshot::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("A saved buffer is not an object.")});
    const QJsonObject object = value.toObject();
    BufferSnapshot snapshot;

    const auto id = SessionRecordJson::identifier(object.value(idKey));
    if (!id)
        return keyError(idKey);
    snapshot.id = *id;

    for (const auto &[key, field] : {std::pair{&pathKey, &snapshot.path}, std::pair{&nameKey, &snapshot.name}}) {
        const QJsonValue text = object.value(*key);
        if (text.isString())
            *field = text.toString();
        else if (!text.isUndefined() && !text.isNull())
            return keyError(*key);
    }

    const auto untitledNumber = SessionRecordJson::wholeNumber(object.value(untitledNumberKey));
    if (!untitledNumber)
        return keyError(untitledNumberKey);
    snapshot.untitledNumber = *untitledNumber;

    const QJsonValue hasUnsavedText = object.value(hasUnsavedTextKey);
    if (!hasUnsavedText.isBool())
        return keyError(hasUnsavedTextKey);
    snapshot.hasUnsavedText = hasUnsavedText.toBool();

    for (const auto &[key, field] : {std::pair{&languageIDKey, &snapshot.languageID},
                                     std::pair{&encodingIDKey, &snapshot.encodingID},
                                     std::pair{&lineEndingKey, &snapshot.lineEnding}}) {
        const QJsonValue text = object.value(*key);
        if (!text.isString())
            return keyError(*key);
        *field = text.toString();
    }

    const QJsonValue bookmarks = object.value(bookmarksKey);
    if (bookmarks.isArray()) {
        for (const QJsonValue &element : bookmarks.toArray()) {
            const auto line = SessionRecordJson::wholeNumber(element);
            if (!line)
                return keyError(bookmarksKey);
            snapshot.bookmarks.append(*line);
        }
    } else if (!bookmarks.isUndefined() && !bookmarks.isNull()) {
        return keyError(bookmarksKey);
    }
    return snapshot;
}
