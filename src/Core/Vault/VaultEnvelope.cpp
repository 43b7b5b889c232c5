/*
 * Turns a vault envelope into its JSON and back. Writing emits the fields in a fixed order, with
 * binary values as Base64; reading takes them in that same order and stops at the first failure,
 * so a caller gets either a complete envelope or an error. Reading checks kinds and integer
 * ranges, not whether the values suit a vault.
 */
#include "Core/Vault/VaultEnvelope.h"

#include "Core/Vault/VaultJson.h"
#include "Platform/Json.h"
#include "Platform/JsonWriter.h"

#include <limits>

namespace {

void writeBytes(JsonWriter &writer, const QString &key, const QByteArray &bytes)
{
    writer.key(key);
    writer.base64String(bytes);
}

} // namespace

QByteArray VaultEnvelope::toJson() const
{
    JsonWriter writer(JsonWriter::Layout::compact, false);
    writer.beginObject();
    writer.key(u"version"_qs);
    writer.number(QByteArray::number(version));
    writer.key(u"id"_qs);
    writer.string(VaultJson::uuidText(id));
    writeBytes(writer, u"salt"_qs, salt);
    writer.key(u"rounds"_qs);
    writer.number(QByteArray::number(rounds));
    writeBytes(writer, u"passwordKey"_qs, passwordKey);
    // Without a recovery key the key is left out altogether, not written as null or as an empty
    // string.
    if (recoveryKey)
        writeBytes(writer, u"recoveryKey"_qs, *recoveryKey);
    writeBytes(writer, u"content"_qs, content);
    writer.endObject();
    return writer.take();
}

std::expected<VaultEnvelope, VaultError> VaultEnvelope::fromJson(const QByteArray &json)
{
    const std::expected<QJsonValue, JsonError> parsed = Json::parse(json);
    // Text that does not parse and JSON whose top level is not an object, such as an array, give
    // the same error.
    if (!parsed || !parsed->isObject())
        return std::unexpected(VaultJson::badFormat());
    const QJsonObject object = parsed->toObject();
    VaultEnvelope envelope;
    // In the order of the fields, so that the first one at fault is the one reported.
    const auto version = VaultJson::integer(object, QLatin1StringView("version"), std::numeric_limits<qint64>::min(),
                                            std::numeric_limits<qint64>::max());
    if (!version)
        return std::unexpected(version.error());
    envelope.version = *version;
    const auto id = VaultJson::uuid(object, QLatin1StringView("id"));
    if (!id)
        return std::unexpected(id.error());
    envelope.id = *id;
    const auto salt = VaultJson::bytes(object, QLatin1StringView("salt"));
    if (!salt)
        return std::unexpected(salt.error());
    envelope.salt = *salt;
    // The upper bound makes the cast below lossless: 4,294,967,295 still fits a `quint32`, one
    // more would wrap to 0.
    const auto rounds = VaultJson::integer(object, QLatin1StringView("rounds"), 0, std::numeric_limits<quint32>::max());
    if (!rounds)
        return std::unexpected(rounds.error());
    envelope.rounds = quint32(*rounds);
    const auto passwordKey = VaultJson::bytes(object, QLatin1StringView("passwordKey"));
    if (!passwordKey)
        return std::unexpected(passwordKey.error());
    envelope.passwordKey = *passwordKey;
    // Two layers: the outer result fails on a bad value, while the inner optional is empty when
    // there is no recovery key. Only the outer one is unwrapped below.
    const auto recoveryKey = VaultJson::optionalBytes(object, QLatin1StringView("recoveryKey"));
    if (!recoveryKey)
        return std::unexpected(recoveryKey.error());
    envelope.recoveryKey = *recoveryKey;
    const auto content = VaultJson::bytes(object, QLatin1StringView("content"));
    if (!content)
        return std::unexpected(content.error());
    envelope.content = *content;
    return envelope;
}
