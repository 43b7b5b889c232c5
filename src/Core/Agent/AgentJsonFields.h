#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QUuid>

#include <expected>
#include <optional>

class JsonWriter;

// Reading and writing the fields of the agent's stored values strictly: a required field must be there with
// a value of its type, an optional one may be missing or null, and anything else fails the
// value with a sentence naming the key.
namespace AgentJsonFields {

using Failure = QString;

template<typename T>
using Field = std::expected<T, Failure>;

Field<QString> text(const QJsonObject &object, QLatin1StringView key);
Field<std::optional<QString>> optionalText(const QJsonObject &object, QLatin1StringView key);
Field<bool> boolean(const QJsonObject &object, QLatin1StringView key);
Field<double> number(const QJsonObject &object, QLatin1StringView key);
Field<std::optional<double>> optionalNumber(const QJsonObject &object, QLatin1StringView key);
Field<qint64> integer(const QJsonObject &object, QLatin1StringView key);
Field<QJsonArray> array(const QJsonObject &object, QLatin1StringView key);
Field<std::optional<QJsonObject>> optionalObject(const QJsonObject &object, QLatin1StringView key);
// A UUID in its 36-character form, hexadecimal digits of either case.
Field<QUuid> identifier(const QJsonObject &object, QLatin1StringView key);

// The 36-character form with upper-case digits, as the files hold identifiers.
QString identifierText(const QUuid &id);

// Writing the same fields: a member for an optional text only when it is present; a number in
// its shortest form that reads back the same.
void writeText(JsonWriter &writer, const QString &key, const std::optional<QString> &value);
void writeNumber(JsonWriter &writer, const QString &key, double value);

// Every element of the array as an object decoded by `decode`; the first failure fails all.
template<typename T, typename Decode>
Field<QList<T>> each(const QJsonArray &array, QLatin1StringView key, Decode decode)
{
    QList<T> values;
    values.reserve(array.size());
    for (const QJsonValue &element : array) {
        if (!element.isObject())
            return std::unexpected(QStringLiteral("An element of “%1” is not an object.").arg(key));
        Field<T> value = decode(element.toObject());
        if (!value)
            return std::unexpected(value.error());
        values.append(std::move(*value));
    }
    return values;
}

} // namespace AgentJsonFields
