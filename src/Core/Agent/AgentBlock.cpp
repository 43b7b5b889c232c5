/*
 * Converts a conversation block to and from its stored JSON object. Reading checks the fields one
 * after another and returns the error of the first that fails, so a block is never half filled.
 * Both directions take the kind's text from `name`, so changing a string there makes blocks stored
 * under the old one unreadable.
 */
#include "Core/Agent/AgentBlock.h"

#include "Platform/JsonWriter.h"

#include <QHashFunctions>

#include <array>

namespace Fields = AgentJsonFields;

namespace {

// `kindNamed` searches this list; a kind left out would be written but refused on reading.
constexpr std::array kinds = {AgentBlock::Kind::text, AgentBlock::Kind::thinking, AgentBlock::Kind::toolUse,
                              AgentBlock::Kind::toolResult};

} // namespace

QString AgentBlock::name(Kind kind)
{
    switch (kind) {
    case Kind::text: return QStringLiteral("text");
    case Kind::thinking: return QStringLiteral("thinking");
    case Kind::toolUse: return QStringLiteral("toolUse");
    case Kind::toolResult: return QStringLiteral("toolResult");
    }
    // Reached only by a value outside the enumeration. Without a default case, the compiler can
    // warn about a kind that has no name.
    return QString();
}

std::optional<AgentBlock::Kind> AgentBlock::kindNamed(const QString &name)
{
    // Comparing against `name` keeps the two directions in step. The match is exact, so "tooluse"
    // finds nothing.
    for (Kind kind : kinds)
        if (AgentBlock::name(kind) == name)
            return kind;
    return std::nullopt;
}

void AgentBlock::write(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key(QStringLiteral("id"));
    writer.string(Fields::identifierText(id));
    writer.key(QStringLiteral("kind"));
    writer.string(name(kind));
    Fields::writeText(writer, QStringLiteral("title"), title);
    writer.key(QStringLiteral("text"));
    writer.string(text);
    writer.key(QStringLiteral("isError"));
    writer.boolean(isError);
    writer.endObject();
}

AgentJsonFields::Field<AgentBlock> AgentBlock::fromJson(const QJsonObject &object)
{
    auto id = Fields::identifier(object, QLatin1StringView("id"));
    if (!id)
        return std::unexpected(id.error());
    auto kindText = Fields::text(object, QLatin1StringView("kind"));
    if (!kindText)
        return std::unexpected(kindText.error());
    const std::optional<Kind> kind = kindNamed(*kindText);
    if (!kind)
        return std::unexpected(QStringLiteral("“%1” is no kind of block.").arg(*kindText));
    auto title = Fields::optionalText(object, QLatin1StringView("title"));
    if (!title)
        return std::unexpected(title.error());
    auto body = Fields::text(object, QLatin1StringView("text"));
    if (!body)
        return std::unexpected(body.error());
    auto isError = Fields::boolean(object, QLatin1StringView("isError"));
    if (!isError)
        return std::unexpected(isError.error());
    // The values follow the members' declaration order. The stored id takes the place of the fresh
    // one a new block would get, so the block keeps its identity.
    return AgentBlock{*id, *kind, std::move(*title), std::move(*body), *isError};
}

size_t qHash(AgentBlock::Kind kind, size_t seed) noexcept
{
    return qHash(AgentBlock::name(kind), seed);
}
