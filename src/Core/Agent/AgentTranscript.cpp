/*
 * Turns a conversation into JSON bytes and back. encoded() streams the fields through a
 * JsonWriter, while decoded() parses the whole object and then checks it field by field, stopping
 * at the first error. The two must agree on key names and on which fields may be absent, since
 * what one writes the other has to read. Messages and the model choice convert themselves; this
 * code only places them.
 */
#include "Core/Agent/AgentTranscript.h"

#include "Platform/Json.h"
#include "Platform/JsonWriter.h"

#include <QJsonArray>

#include <cmath>

std::optional<QByteArray> AgentTranscript::encoded() const
{
    // JSON has no way to write NaN or infinity. Checking before the writer starts means a refusal
    // leaves no half-written output.
    if (spentUSD && !std::isfinite(*spentUSD))
        return std::nullopt;
    // Written as it goes rather than built as a tree first: a long conversation is megabytes.
    JsonWriter writer(JsonWriter::Layout::compact, false);
    // The writer takes calls in document order: each key directly before its value, and every
    // begin matched by its end before take().
    writer.beginObject();
    writer.key(QStringLiteral("version"));
    writer.number(QByteArray::number(version));
    writer.key(QStringLiteral("messages"));
    writer.beginArray();
    for (const AgentMessage &message : messages)
        message.write(writer);
    writer.endArray();
    AgentJsonFields::writeText(writer, QStringLiteral("claudeSessionID"), claudeSessionID);
    if (spentUSD)
        AgentJsonFields::writeNumber(writer, QStringLiteral("spentUSD"), *spentUSD);
    // The key is written only together with a value; a key alone would break the object.
    if (modelChoice) {
        writer.key(QStringLiteral("modelChoice"));
        modelChoice->write(writer);
    }
    AgentJsonFields::writeText(writer, QStringLiteral("directory"), directory);
    writer.endObject();
    return writer.take();
}

AgentJsonFields::Field<AgentTranscript> AgentTranscript::decoded(const QByteArray &bytes)
{
    using namespace AgentJsonFields;
    const std::expected<QJsonObject, JsonError> object = Json::parseObject(bytes);
    if (!object)
        return std::unexpected(object.error().message);
    // Required, but not compared with `currentVersion` here: that check is made by
    // AgentTranscriptStore::load().
    Field<qint64> version = integer(*object, QLatin1StringView("version"));
    if (!version)
        return std::unexpected(version.error());
    Field<QJsonArray> messageArray = array(*object, QLatin1StringView("messages"));
    if (!messageArray)
        return std::unexpected(messageArray.error());
    // The key name is handed along with the converter, and one message that fails to decode fails
    // the whole transcript.
    Field<QList<AgentMessage>> messages =
        each<AgentMessage>(*messageArray, QLatin1StringView("messages"), AgentMessage::fromJson);
    if (!messages)
        return std::unexpected(messages.error());
    Field<std::optional<QString>> session = optionalText(*object, QLatin1StringView("claudeSessionID"));
    if (!session)
        return std::unexpected(session.error());
    Field<std::optional<double>> spent = optionalNumber(*object, QLatin1StringView("spentUSD"));
    if (!spent)
        return std::unexpected(spent.error());
    // Two layers: the outer Field says whether reading failed, the inner optional whether the key
    // was there. Only a failure stops decoding, and hence the double dereference below.
    Field<std::optional<QJsonObject>> choiceObject = optionalObject(*object, QLatin1StringView("modelChoice"));
    if (!choiceObject)
        return std::unexpected(choiceObject.error());
    std::optional<AgentModelChoice> choice;
    if (*choiceObject) {
        std::expected<AgentModelChoice, QString> read = AgentModelChoice::fromJson(**choiceObject);
        if (!read)
            return std::unexpected(read.error());
        choice = std::move(*read);
    }
    Field<std::optional<QString>> directory = optionalText(*object, QLatin1StringView("directory"));
    if (!directory)
        return std::unexpected(directory.error());
    // The values are matched to the struct's members by position, so this order must follow their
    // declaration. Moving is fine because the locals are not used again.
    return AgentTranscript{*version, std::move(*messages), std::move(*session), *spent, std::move(choice),
                           std::move(*directory)};
}
