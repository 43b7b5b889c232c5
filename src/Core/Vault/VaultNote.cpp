/*
 * Writes notes as JSON and reads them back. `encodeList` and `decodeList` handle the whole array
 * and leave each element to `write` and `fromJson`, which use the same three keys; a key changed
 * in one must be changed in the other. Reading stops at the first fault.
 */
#include "Core/Vault/VaultNote.h"

#include "Core/Vault/VaultJson.h"
#include "Platform/Json.h"
#include "Platform/JsonWriter.h"

#include <QJsonArray>

void VaultNote::write(JsonWriter &writer) const
{
    writer.beginObject();
    writer.key(u"id"_qs);
    writer.string(VaultJson::uuidText(id));
    writer.key(u"title"_qs);
    writer.string(title);
    writer.key(u"text"_qs);
    writer.string(text);
    writer.endObject();
}

// The members are checked in the order id, title, text, so a note with several faults reports the
// first of these. Empty strings are accepted for title and text.
std::expected<VaultNote, VaultError> VaultNote::fromJson(const QJsonValue &value)
{
    if (!value.isObject())
        return std::unexpected(VaultJson::badFormat());
    const QJsonObject object = value.toObject();
    const auto id = VaultJson::uuid(object, QLatin1StringView("id"));
    if (!id)
        return std::unexpected(id.error());
    const auto title = VaultJson::string(object, QLatin1StringView("title"));
    if (!title)
        return std::unexpected(title.error());
    const auto text = VaultJson::string(object, QLatin1StringView("text"));
    if (!text)
        return std::unexpected(text.error());
    return VaultNote {*id, *title, *text};
}

QByteArray VaultNote::encodeList(const QList<VaultNote> &notes)
{
    JsonWriter writer(JsonWriter::Layout::compact, false);
    writer.beginArray();
    for (const VaultNote &note : notes)
        note.write(writer);
    writer.endArray();
    return writer.take();
}

std::expected<QList<VaultNote>, VaultError> VaultNote::decodeList(QByteArrayView json)
{
    // Read in place: the decrypted text is not copied to memory that nobody wipes.
    const std::expected<QJsonValue, JsonError> parsed = Json::parse(QByteArray::fromRawData(json.data(), json.size()));
    // The parser's own error is dropped: broken JSON and valid JSON that is not an array both end
    // as `badFormat`.
    if (!parsed || !parsed->isArray())
        return std::unexpected(VaultJson::badFormat());
    const QJsonArray array = parsed->toArray();
    QList<VaultNote> notes;
    notes.reserve(array.size());
    // One bad note fails the whole list, so the caller is not handed a shortened list as if it
    // were complete. An empty array gives an empty list, not an error.
    for (const QJsonValue &element : array) {
        std::expected<VaultNote, VaultError> note = fromJson(element);
        if (!note)
            return std::unexpected(note.error());
        notes.append(*std::move(note));
    }
    return notes;
}
