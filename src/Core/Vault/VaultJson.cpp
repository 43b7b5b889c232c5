/*
 * Turns the members of a JSON object into typed values, or into a `VaultError` that tells a
 * missing key from one of the wrong form. The readers are layered: `required` settles absent and
 * null keys, and `string`, `integer`, `uuid` and `bytes` build on it and add their own check.
 * Base64 and UUID text is checked by hand before Qt converts it, since Qt's converters take more
 * forms than are wanted here. Nothing is shared between calls, and the first fault found is the
 * one returned.
 */
#include "Core/Vault/VaultJson.h"

#include "Platform/Json.h"

namespace VaultJson {

namespace {

bool isHexDigit(QChar character)
{
    const char16_t unit = character.unicode();
    return (unit >= u'0' && unit <= u'9') || (unit >= u'a' && unit <= u'f') || (unit >= u'A' && unit <= u'F');
}

std::expected<QByteArray, VaultError> decoded(const QJsonValue &value)
{
    if (!value.isString())
        return std::unexpected(badFormat());
    std::optional<QByteArray> bytes = base64(value.toString());
    if (!bytes)
        return std::unexpected(badFormat());
    return *std::move(bytes);
}

} // namespace

VaultError missing()
{
    return VaultError::of(VaultError::Code::missingData);
}

VaultError badFormat()
{
    return VaultError::of(VaultError::Code::badData);
}

std::expected<QJsonValue, VaultError> required(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::unexpected(missing());
    return value;
}

std::expected<QString, VaultError> string(const QJsonObject &object, QLatin1StringView key)
{
    const auto value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    if (!value->isString())
        return std::unexpected(badFormat());
    return value->toString();
}

// Both bounds are inclusive: with `least` 1 and `most` 10, a 10 is returned and an 11 is
// `badFormat`, the same error as for a value that is not a whole number.
std::expected<qint64, VaultError> integer(const QJsonObject &object, QLatin1StringView key, qint64 least, qint64 most)
{
    const auto value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    const std::optional<qint64> whole = Json::wholeNumber(*value);
    if (!whole || *whole < least || *whole > most)
        return std::unexpected(badFormat());
    return *whole;
}

std::expected<QUuid, VaultError> uuid(const QJsonObject &object, QLatin1StringView key)
{
    const auto text = string(object, key);
    if (!text)
        return std::unexpected(text.error());
    const std::optional<QUuid> id = uuidText(*text);
    if (!id)
        return std::unexpected(badFormat());
    return *id;
}

std::expected<QByteArray, VaultError> bytes(const QJsonObject &object, QLatin1StringView key)
{
    const auto value = required(object, key);
    if (!value)
        return std::unexpected(value.error());
    return decoded(*value);
}

// Only absence is forgiven: a value that is present but is not valid Base64 is still an error and
// does not turn into none.
std::expected<std::optional<QByteArray>, VaultError> optionalBytes(const QJsonObject &object, QLatin1StringView key)
{
    const QJsonValue value = object.value(key);
    if (value.isUndefined() || value.isNull())
        return std::optional<QByteArray>();
    const auto bytes = decoded(value);
    if (!bytes)
        return std::unexpected(bytes.error());
    return std::optional<QByteArray>(*bytes);
}

// "QUI=" gives the two bytes "AB", while "QUI" is refused for its length of 3. Empty text passes
// every check and gives an empty array, which is not the same as none.
std::optional<QByteArray> base64(const QString &text)
{
    // Qt's strict mode still takes text without its padding, which a standard reader refuses.
    if (text.size() % 4 != 0)
        return std::nullopt;
    // `toLatin1` loses characters outside Latin-1, so the text is judged before that conversion.
    for (QChar character : text)
        if (character.unicode() > 0x7f)
            return std::nullopt;
    QByteArray::FromBase64Result result =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        return std::nullopt;
    return std::move(result.decoded);
}

std::optional<QUuid> uuidText(const QString &text)
{
    if (text.size() != 36)
        return std::nullopt;
    // The dashes must stand at 8, 13, 18 and 23, which makes groups of 8, 4, 4, 4 and 12 hex
    // digits. The all-zero UUID is well formed too and comes back as a null `QUuid`, so callers
    // test the optional and not `isNull()`.
    for (qsizetype index = 0; index < text.size(); ++index) {
        const bool dash = index == 8 || index == 13 || index == 18 || index == 23;
        if (dash ? text[index] != u'-' : !isHexDigit(text[index]))
            return std::nullopt;
    }
    return QUuid::fromString(text);
}

QString uuidText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces).toUpper();
}

} // namespace VaultJson
