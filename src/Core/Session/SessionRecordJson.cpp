/*
 * Writes identifiers in one spelling and reads them strictly: the JSON overload insists on a
 * string, then leaves the check of each character to the text overload.
 */
#include "Core/Session/SessionRecordJson.h"

namespace SessionRecordJson {

QString identifierText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

std::optional<QUuid> identifier(QStringView text)
{
    // QUuid::fromString answers text it cannot parse with a null identifier rather than an error,
    // so the form is checked before it is called.
    if (text.size() != 36)
        return std::nullopt;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const bool hyphenPlace = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hexDigit = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenPlace ? c != u'-' : !hexDigit)
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

std::optional<QUuid> identifier(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    return identifier(QStringView(value.toString()));
}

JsonError missingValue(QStringView record, const QString &key)
{
    return JsonError{QStringLiteral("A saved %1 has no valid value under \"%2\".").arg(record, key)};
}

} // namespace SessionRecordJson
