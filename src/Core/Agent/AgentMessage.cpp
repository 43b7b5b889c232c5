/*
 * Converts a message to its stored JSON object and back, together with the role names and the date
 * form that object uses. `write` and `fromJson` are counterparts: a key changed in one has to
 * change in the other. `fromJson` stops at the first field that cannot be read and returns that
 * error, so no half-filled message comes out.
 */
#include "Core/Agent/AgentMessage.h"

#include "Platform/JsonWriter.h"

#include <QHashFunctions>
#include <QStringList>

#include <array>
#include <cmath>

namespace Fields = AgentJsonFields;

namespace {

// The roles `roleNamed` can find: one missing here would be written by `write` but refused by
// `fromJson`.
constexpr std::array roles = {AgentMessage::Role::user, AgentMessage::Role::assistant, AgentMessage::Role::notice};

// 2001-01-01 00:00:00 UTC in Unix time, milliseconds.
constexpr qint64 referenceDateMSecs = 978'307'200'000;
// Far beyond any date QDateTime holds; a number past it is no date.
constexpr double latestReferenceSeconds = 1e14;

} // namespace

QString AgentMessage::plainText() const
{
    // An empty text block still adds its line feed: "a", "" and "b" give "a", an empty line and
    // "b".
    QStringList texts;
    for (const AgentBlock &block : blocks)
        if (block.kind == AgentBlock::Kind::text)
            texts.append(block.text);
    return texts.join(u'\n');
}

QString AgentMessage::name(Role role)
{
    switch (role) {
    case Role::user: return QStringLiteral("user");
    case Role::assistant: return QStringLiteral("assistant");
    case Role::notice: return QStringLiteral("notice");
    }
    return QString();
}

std::optional<AgentMessage::Role> AgentMessage::roleNamed(const QString &name)
{
    for (Role role : roles)
        if (AgentMessage::name(role) == name)
            return role;
    return std::nullopt;
}

double AgentMessage::referenceSeconds(const QDateTime &date)
{
    return double(date.toMSecsSinceEpoch() - referenceDateMSecs) / 1000.0;
}

std::optional<QDateTime> AgentMessage::fromReferenceSeconds(double seconds)
{
    // Tested before the rounding, because `std::llround` has no defined result for infinities, NaN
    // or values too large for it. At the limit the product is 1e17, which a 64-bit integer holds
    // even with the offset added.
    if (!std::isfinite(seconds) || std::abs(seconds) > latestReferenceSeconds)
        return std::nullopt;
    // Rounded, not cut off, since a product such as 1.001 * 1000 may land just below the whole
    // millisecond. 1.5 seconds become 1500, and with the offset 978307201500.
    const QDateTime date =
        QDateTime::fromMSecsSinceEpoch(std::llround(seconds * 1000.0) + referenceDateMSecs, Qt::UTC);
    return date.isValid() ? std::optional(date) : std::nullopt;
}

void AgentMessage::write(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key(QStringLiteral("id"));
    writer.string(Fields::identifierText(id));
    writer.key(QStringLiteral("role"));
    writer.string(name(role));
    writer.key(QStringLiteral("blocks"));
    writer.beginArray();
    for (const AgentBlock &block : blocks)
        block.write(writer);
    writer.endArray();
    Fields::writeText(writer, QStringLiteral("apiID"), apiID);
    Fields::writeText(writer, QStringLiteral("triggerNote"), triggerNote);
    Fields::writeNumber(writer, QStringLiteral("date"), referenceSeconds(date));
    writer.endObject();
}

AgentJsonFields::Field<AgentMessage> AgentMessage::fromJson(const QJsonObject &object)
{
    auto id = Fields::identifier(object, QLatin1StringView("id"));
    if (!id)
        return std::unexpected(id.error());
    auto roleText = Fields::text(object, QLatin1StringView("role"));
    if (!roleText)
        return std::unexpected(roleText.error());
    const std::optional<Role> role = roleNamed(*roleText);
    if (!role)
        return std::unexpected(QStringLiteral("“%1” is no role of a message.").arg(*roleText));
    auto blockArray = Fields::array(object, QLatin1StringView("blocks"));
    if (!blockArray)
        return std::unexpected(blockArray.error());
    auto blocks = Fields::each<AgentBlock>(*blockArray, QLatin1StringView("blocks"), AgentBlock::fromJson);
    if (!blocks)
        return std::unexpected(blocks.error());
    auto apiID = Fields::optionalText(object, QLatin1StringView("apiID"));
    // Tests whether the field could be read, not whether it is present: the value inside is itself
    // optional, and an absent one passes. The same holds for `triggerNote`.
    if (!apiID)
        return std::unexpected(apiID.error());
    auto triggerNote = Fields::optionalText(object, QLatin1StringView("triggerNote"));
    if (!triggerNote)
        return std::unexpected(triggerNote.error());
    auto seconds = Fields::number(object, QLatin1StringView("date"));
    if (!seconds)
        return std::unexpected(seconds.error());
    const std::optional<QDateTime> date = fromReferenceSeconds(*seconds);
    if (!date)
        return std::unexpected(QStringLiteral("“date” is no date."));
    // Filled by position in the order the members are declared. `apiID` and `triggerNote` have the
    // same type, so swapping them would still compile.
    return AgentMessage{*id, *role, std::move(*blocks), std::move(*apiID), std::move(*triggerNote), *date};
}

// Hashes the stored name, so equal roles hash alike under the same seed.
size_t qHash(AgentMessage::Role role, size_t seed) noexcept
{
    return qHash(AgentMessage::name(role), seed);
}
