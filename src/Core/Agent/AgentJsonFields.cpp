/*
 * Turns members of a JSON object into typed values, or into a sentence that says what is wrong
 * with them, and writes two kinds back. A required reader fetches the member first, passes a
 * failure on unchanged and then checks the type. An optional reader looks the member up itself, so
 * that absence is a success holding an empty value. No state is kept between calls; the writers
 * append to the JsonWriter they are given.
 */
#include "Core/Agent/AgentJsonFields.h"

#include "Platform/Json.h"
#include "Platform/JsonWriter.h"

namespace AgentJsonFields {

namespace {

Failure missing(QLatin1StringView key)
{
    return QStringLiteral("“%1” is missing.").arg(key);
}

// `type` is a phrase with its article, so “id” and "a text" give: “id” is not a text. One call of
// arg fills both places, so a "%2" inside the key would stay as it is.
Failure wrongType(QLatin1StringView key, const char *type)
{
    return QStringLiteral("“%1” is not %2.").arg(key, QLatin1StringView(type));
}

// The value of a required key: there, and not null.
Field<QJsonValue> required(const QJsonObject &object, QLatin1StringView key)
{
    QJsonValue value = object.value(key);
    // A key that is not there gives an undefined value, a written null gives a null one. Both
    // count as missing, which leaves the callers just the type to check.
    if (value.isUndefined() || value.isNull())
        return std::unexpected(missing(key));
    return value;
}

bool isAbsent(const QJsonValue &value)
{
    return value.isUndefined() || value.isNull();
}

bool isHexDigit(QChar c)
{
    // Compared by range, as QChar::isDigit would also accept the digits of other scripts.
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// 8-4-4-4-12 hexadecimal digits, nothing around them.
bool isIdentifierForm(const QString &text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        // Each dash follows its group of digits: 8, then 8 + 1 + 4 = 13, then 18 and 23.
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        if (dash ? text.at(i) != u'-' : !isHexDigit(text.at(i)))
            return false;
    }
    return true;
}

} // namespace

Field<QString> text(const QJsonObject &object, QLatin1StringView key)
{
    Field<QJsonValue> value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isString())
        return std::unexpected(wrongType(key, "a text"));
    return value->toString();
}

Field<std::optional<QString>> optionalText(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    // A success with nothing in it: the outer value is there, the inner optional is empty.
    if (isAbsent(value))
        return std::optional<QString>();
    if (!value.isString())
        return std::unexpected(wrongType(key, "a text"));
    return std::optional<QString>(value.toString());
}

Field<bool> boolean(const QJsonObject &object, QLatin1StringView key)
{
    Field<QJsonValue> value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isBool())
        return std::unexpected(wrongType(key, "true or false"));
    return value->toBool();
}

Field<double> number(const QJsonObject &object, QLatin1StringView key)
{
    Field<QJsonValue> value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    // isDouble holds for whole JSON numbers too, so 3 passes as well as 3.5.
    if (!value->isDouble())
        return std::unexpected(wrongType(key, "a number"));
    return value->toDouble();
}

Field<std::optional<double>> optionalNumber(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::optional<double>();
    if (!value.isDouble())
        return std::unexpected(wrongType(key, "a number"));
    return std::optional<double>(value.toDouble());
}

Field<qint64> integer(const QJsonObject &object, QLatin1StringView key)
{
    Field<QJsonValue> value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    const std::optional<qint64> whole = Json::wholeNumber(*value);
    if (!whole)
        return std::unexpected(wrongType(key, "a whole number"));
    return *whole;
}

Field<QJsonArray> array(const QJsonObject &object, QLatin1StringView key)
{
    Field<QJsonValue> value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isArray())
        return std::unexpected(wrongType(key, "a list"));
    return value->toArray();
}

Field<std::optional<QJsonObject>> optionalObject(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (isAbsent(value))
        return std::optional<QJsonObject>();
    if (!value.isObject())
        return std::unexpected(wrongType(key, "an object"));
    return std::optional<QJsonObject>(value.toObject());
}

Field<QUuid> identifier(const QJsonObject &object, QLatin1StringView key)
{
    Field<QString> value = text(object, key);
    if (!value)
        return std::unexpected(value.error());
    // The form is checked first because QUuid::fromString also takes braces and answers unreadable
    // text with a null UUID instead of an error.
    if (!isIdentifierForm(*value))
        return std::unexpected(wrongType(key, "an identifier"));
    return QUuid::fromString(*value);
}

QString identifierText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

void writeText(JsonWriter &writer, const QString &key, const std::optional<QString> &value)
{
    // Leaving the key out is what optionalText reads back as empty. A text that is present but
    // empty is still written.
    if (!value)
        return;
    writer.key(key);
    writer.string(*value);
}

void writeNumber(JsonWriter &writer, const QString &key, double value)
{
    writer.key(key);
    writer.number(Json::writeCompact(QJsonValue(value)));
}

} // namespace AgentJsonFields
