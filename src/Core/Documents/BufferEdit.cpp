/*
 * Turns one text change into a JSON object and back. Both directions use the same four key
 * constants, so `fromJson` finds what `toJson` wrote, and reading stops with an error at the first
 * field that is absent or has the wrong type.
 */
#include "Core/Documents/BufferEdit.h"

namespace {

const QString locationKey = QStringLiteral("location");
const QString removedKey = QStringLiteral("removed");
const QString insertedKey = QStringLiteral("inserted");
const QString revisionKey = QStringLiteral("revision");

JsonError editKeyError(const QString &key, const char *what)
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
    // The pairs are copies, so they hold pointers: through them each number lands in `edit`
    // itself.
    for (const auto &[key, field] : {std::pair{&locationKey, &edit.location},
                                     std::pair{&removedKey, &edit.removed},
                                     std::pair{&revisionKey, &edit.revision}}) {
        const auto number = Json::wholeNumber(object.value(*key));
        if (!number)
            return std::unexpected(editKeyError(*key, "whole number"));
        *field = *number;
    }
    // A missing key gives an undefined value, which is no string and so fails here, while an empty
    // string passes, as a pure deletion needs.
    const QJsonValue inserted = object.value(insertedKey);
    if (!inserted.isString())
        return std::unexpected(editKeyError(insertedKey, "text"));
    edit.inserted = inserted.toString();
    return edit;
}
