#pragma once

#include "Core/Vault/VaultError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QUuid>

#include <expected>
#include <optional>

// Reading the vault's JSON as strictly as a typed decoder does: a required key that is absent or
// null is missing data; a value of the wrong kind, text that is not Base64 or not a UUID, or a
// number that is not whole or does not fit, is data in the wrong format. Keys not asked for are
// ignored.
namespace VaultJson {

std::expected<QJsonValue, VaultError> required(const QJsonObject &object, QLatin1StringView key);
std::expected<QString, VaultError> string(const QJsonObject &object, QLatin1StringView key);
std::expected<qint64, VaultError> integer(const QJsonObject &object, QLatin1StringView key, qint64 least, qint64 most);
std::expected<QUuid, VaultError> uuid(const QJsonObject &object, QLatin1StringView key);
std::expected<QByteArray, VaultError> bytes(const QJsonObject &object, QLatin1StringView key);
// Absent or null is none.
std::expected<std::optional<QByteArray>, VaultError> optionalBytes(const QJsonObject &object, QLatin1StringView key);

// Standard padded Base64 without line breaks, or none.
std::optional<QByteArray> base64(const QString &text);
// The 36-character UUID text, in either case, or none.
std::optional<QUuid> uuidText(const QString &text);
// The 36-character upper-case text the vault writes.
QString uuidText(const QUuid &id);

VaultError missing();
VaultError badFormat();

} // namespace VaultJson
