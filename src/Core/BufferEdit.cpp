/*
 * Converts a text change to a JSON object and back. Both directions use the same four keys, so
 * changing one makes JSON written earlier unreadable. Reading is strict: the first missing or
 * mistyped field rejects the whole change with an error that names its key.
 */
#include "Core/BufferEdit.h"

#include <optional>

namespace {

const QString locationKey = QStringLiteral("location");
const QString removedKey = QStringLiteral("removed");
const QString insertedKey = QStringLiteral("inserted");
const QString revisionKey = QStringLiteral("revision");

// A JSON number that is whole and fits 64 bits, read exactly (it may be stored as an integer
// beyond a double's precision).
std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger returns its default when the number is not whole or does not fit. Asking with two
    // defaults exposes that: 2.5 gives 0 and then 1, while a real 0 gives 0 both times.
    const qint64 whole = value.toInteger(0);
    if (whole != value.toInteger(1))
        return std::nullopt;
    return whole;
}

JsonError keyError(const QString &key, const char *what)
{
    return JsonError{QStringLiteral("A text change has no %1 under \"%2\".").arg(QLatin1String(what), key)};
}

} // namespace

QJsonObject BufferEdit::toJson() const
{
    QJsonObject object;
    object.insert(locationKey, location);
    object.insert(removedKey, removed);
    object.insert(insertedKey, inserted);
    object.insert(revisionKey, revision);
    return object;
}

std::expected<BufferEdit, JsonError> BufferEdit::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("A text change is not an object.")});
    const QJsonObject object = value.toObject();

    BufferEdit edit;
    // Each key is paired with the address of the field it fills, so one loop checks and stores all
    // three numbers.
    for (const auto &[key, field] : {std::pair{&locationKey, &edit.location},
                                     std::pair{&removedKey, &edit.removed},
                                     std::pair{&revisionKey, &edit.revision}}) {
        const auto number = wholeNumber(object.value(*key));
        if (!number)
            return std::unexpected(keyError(*key, "whole number"));
        *field = *number;
    }
    const QJsonValue inserted = object.value(insertedKey);
    if (!inserted.isString())
        return std::unexpected(keyError(insertedKey, "text"));
    edit.inserted = inserted.toString();
    return edit;
}
