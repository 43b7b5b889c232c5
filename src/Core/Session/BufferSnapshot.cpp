/*
 * Turns one saved buffer into a JSON object and back. Both directions use the same key constants,
 * so renaming one means that sessions already on disk no longer read as before. Reading goes
 * through the values one at a time, checks each for its JSON type and stops at the first that does
 * not fit, so a caller gets either a complete snapshot or an error, never a half-filled one.
 */
#include "Core/Session/BufferSnapshot.h"

#include "Core/Session/SessionRecordJson.h"

#include <QJsonArray>

namespace {

const QString bufferIdKey = QStringLiteral("id");
const QString bufferPathKey = QStringLiteral("path");
const QString bufferNameKey = QStringLiteral("name");
const QString untitledNumberKey = QStringLiteral("untitledNumber");
const QString hasUnsavedTextKey = QStringLiteral("hasUnsavedText");
const QString languageIDKey = QStringLiteral("languageID");
const QString encodingIDKey = QStringLiteral("encodingID");
const QString lineEndingKey = QStringLiteral("lineEnding");
const QString bookmarksKey = QStringLiteral("bookmarks");

// Already wrapped as unexpected, so that each failed check in fromJson can return it as it is.
std::unexpected<JsonError> bufferKeyError(const QString &key)
{
    return std::unexpected(SessionRecordJson::missingValue(u"buffer", key));
}

} // namespace

QJsonObject BufferSnapshot::toJson() const
{
    QJsonObject object;
    object.insert(bufferIdKey, SessionRecordJson::identifierText(id));
    // Tests whether a path is set, not whether it has text: a set but empty one is written as ""
    // and reads back as set.
    if (path)
        object.insert(bufferPathKey, *path);
    if (name)
        object.insert(bufferNameKey, *name);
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

    const auto id = SessionRecordJson::identifier(object.value(bufferIdKey));
    if (!id)
        return bufferKeyError(bufferIdKey);
    snapshot.id = *id;

    // The pairs hold pointers, so that the loop writes into the snapshot itself and not into
    // copies.
    for (const auto &[key, field] : {std::pair{&bufferPathKey, &snapshot.path}, std::pair{&bufferNameKey, &snapshot.name}}) {
        const QJsonValue text = object.value(*key);
        if (text.isString())
            *field = text.toString();
        else if (!text.isUndefined() && !text.isNull())
            return bufferKeyError(*key);
    }

    const auto untitledNumber = Json::wholeNumber(object.value(untitledNumberKey));
    if (!untitledNumber)
        return bufferKeyError(untitledNumberKey);
    snapshot.untitledNumber = *untitledNumber;

    const QJsonValue hasUnsavedText = object.value(hasUnsavedTextKey);
    // A missing key gives an Undefined value, which is not a Bool, so this one test also refuses
    // absence.
    if (!hasUnsavedText.isBool())
        return bufferKeyError(hasUnsavedTextKey);
    snapshot.hasUnsavedText = hasUnsavedText.toBool();

    // These fields have no unset state, so null or a missing key is an error here. Only the type
    // is checked: an unknown line ending is kept as read.
    for (const auto &[key, field] : {std::pair{&languageIDKey, &snapshot.languageID},
                                     std::pair{&encodingIDKey, &snapshot.encodingID},
                                     std::pair{&lineEndingKey, &snapshot.lineEnding}}) {
        const QJsonValue text = object.value(*key);
        if (!text.isString())
            return bufferKeyError(*key);
        *field = text.toString();
    }

    const QJsonValue bookmarks = object.value(bookmarksKey);
    if (bookmarks.isArray()) {
        for (const QJsonValue &element : bookmarks.toArray()) {
            const auto line = Json::wholeNumber(element);
            // One bad element fails the whole buffer; it is not skipped.
            if (!line)
                return bufferKeyError(bookmarksKey);
            snapshot.bookmarks.append(*line);
        }
    } else if (!bookmarks.isUndefined() && !bookmarks.isNull()) {
        return bufferKeyError(bookmarksKey);
    }
    return snapshot;
}
