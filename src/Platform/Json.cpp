/*
 * Writes JSON by one recursive walk over a value, which sends its parts to a `JsonWriter`, and
 * reads it through Qt's own parser. The pretty and compact forms share that walk and differ in the
 * writer's layout and the final line feed. Reading reports failure as a value, and `parseObject`
 * adds its check of the top level to what `parse` returns.
 */
#include "Platform/Json.h"

#include "Platform/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <charconv>
#include <cmath>

namespace {

QByteArray numberText(const QJsonValue &value)
{
    const double number = value.toDouble();
    if (!std::isfinite(number))
        return "null"; // JSON has no spelling for these
    // A whole number within 64 bits is read out exactly (it may be stored as an integer beyond
    // a double's precision) and written without a fraction.
    const qint64 whole = value.toInteger(0);
    // `toInteger` returns its argument when the number is not whole or does not fit, so two
    // different defaults expose that case: 4.0 gives 4 and 4, while 4.5 gives 0 and 1 and goes on
    // below.
    if (whole == value.toInteger(1))
        return QByteArray::number(whole);
    // The shortest text that reads back as the same double takes at most 24 characters, so the
    // buffer cannot run out. `to_chars` writes no terminator, hence the length from `written.ptr`.
    char digits[32];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), number);
    return QByteArray(digits, written.ptr - digits);
}

// QJsonObject iterates in key order (by UTF-16 code units), which is what makes the output's
// keys sorted.
void writeValue(JsonWriter &writer, const QJsonValue &value)
{
    switch (value.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        writer.null();
        break;
    case QJsonValue::Bool:
        writer.boolean(value.toBool());
        break;
    case QJsonValue::Double:
        writer.number(numberText(value));
        break;
    case QJsonValue::String:
        writer.string(value.toString());
        break;
    case QJsonValue::Array:
        writer.beginArray();
        for (const QJsonValue &element : value.toArray())
            writeValue(writer, element);
        writer.endArray();
        break;
    case QJsonValue::Object: {
        writer.beginObject();
        // Kept in a local because `begin` and `end` must come from the same object, and `toObject`
        // returns a new one at each call.
        const QJsonObject object = value.toObject();
        for (auto member = object.begin(); member != object.end(); ++member) {
            writer.key(member.key());
            writeValue(writer, member.value());
        }
        writer.endObject();
        break;
    }
    }
}

QByteArray write(const QJsonValue &value, bool pretty, Json::Slashes slashes)
{
    JsonWriter writer(pretty ? JsonWriter::Layout::pretty : JsonWriter::Layout::compact,
                      slashes == Json::Slashes::escaped);
    writeValue(writer, value);
    return writer.take();
}

} // namespace

namespace Json {

QByteArray writePretty(const QJsonValue &value, Slashes slashes)
{
    return write(value, true, slashes) + '\n';
}

QByteArray writeCompact(const QJsonValue &value, Slashes slashes)
{
    return write(value, false, slashes);
}

QByteArray quotedUtf8(QByteArrayView utf8, Slashes slashes)
{
    JsonWriter writer(JsonWriter::Layout::compact, slashes == Slashes::escaped);
    writer.utf8String(utf8);
    return writer.take();
}

std::expected<QJsonValue, JsonError> parse(const QByteArray &data)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError)
        return std::unexpected(JsonError{
            QStringLiteral("The data couldn’t be read because it isn’t valid JSON (%1 at byte %2).")
                .arg(error.errorString())
                .arg(error.offset),
            error.offset});
    // A text read without error has an object or an array at the top, so whatever is not an object
    // is an array.
    if (document.isObject())
        return document.object();
    return document.array();
}

std::expected<QJsonObject, JsonError> parseObject(const QByteArray &data)
{
    auto value = parse(data);
    // A syntax error passes through with its byte offset; the -1 below marks valid JSON of the
    // wrong kind.
    if (!value)
        return std::unexpected(value.error());
    if (!value->isObject())
        return std::unexpected(JsonError{
            QStringLiteral("The data couldn’t be read because it isn’t a JSON object."), -1});
    return value->toObject();
}

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // The same two-default test as in `numberText`: 1e19 is whole but too large for 64 bits, so it
    // reads as 0 and then 1 and gives none.
    const qint64 whole = value.toInteger(0);
    if (whole != value.toInteger(1))
        return std::nullopt;
    return whole;
}

} // namespace Json
