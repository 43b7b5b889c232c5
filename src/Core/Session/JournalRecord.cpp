/*
 * Maps one journal record to a JSON object and back; reading stops at the first part that fails,
 * so a caller gets a complete record or an error.
 */
#include "Core/Session/JournalRecord.h"

namespace {

const QString baseKey = QStringLiteral("base");
const QString editKey = QStringLiteral("edit");

} // namespace

QJsonObject JournalRecord::toJson() const
{
    QJsonObject object;
    object.insert(baseKey, base);
    object.insert(editKey, edit.toJson());
    return object;
}

std::expected<JournalRecord, JsonError> JournalRecord::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(JsonError{QStringLiteral("A journal record is not an object.")});
    const QJsonObject object = value.toObject();

    const auto base = Json::wholeNumber(object.value(baseKey));
    if (!base)
        return std::unexpected(JsonError{QStringLiteral("A journal record has no whole number under \"base\".")});
    // A missing key reaches BufferEdit::fromJson as an undefined value, so refusing it is left to
    // that call.
    auto edit = BufferEdit::fromJson(object.value(editKey));
    if (!edit)
        return std::unexpected(edit.error());
    return JournalRecord{*base, std::move(*edit)};
}
