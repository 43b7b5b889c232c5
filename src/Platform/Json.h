#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <expected>
#include <optional>

// A JSON text that could not be read. `message` is what the user is shown.
struct JsonError {
    QString message;
    // Where in the data the reader gave up, in bytes; -1 when the text itself was fine.
    qsizetype offset = -1;

    bool operator==(const JsonError &) const = default;
};

// Reading and writing JSON the same way everywhere, so that files the program rewrites stay
// byte-for-byte stable and readable in a diff.
namespace Json {

enum class Slashes {
    // "/" as it is: paths and URLs stay readable.
    unescaped,
    // "/" as "\/", the way some other programs' files are written by default.
    escaped,
};

// Indented by two spaces, `"key" : value`, object keys sorted, one line feed at the end.
// Empty containers are written as "{\n\n}" and "[\n\n]" (indented to their depth), whole
// numbers without a fraction, other numbers with the fewest digits that read back the same,
// non-ASCII text as UTF-8, a surrogate without its partner as its "\udxxx" escape and U+FEFF
// as "\ufeff", so that `parse` gives back the very same text.
QByteArray writePretty(const QJsonValue &value, Slashes slashes = Slashes::unescaped);

// The same without any white space or final line feed: one value on one line.
QByteArray writeCompact(const QJsonValue &value, Slashes slashes = Slashes::unescaped);

// A text already in UTF-8 as a JSON string, as writeCompact writes one, for splicing into JSON
// whose other parts are written separately.
QByteArray quotedUtf8(QByteArrayView utf8, Slashes slashes = Slashes::unescaped);

// Strict JSON (no comments, no trailing commas, nothing after the value). The top level must
// be an object or an array.
[[nodiscard]] std::expected<QJsonValue, JsonError> parse(const QByteArray &data);

// As `parse`, and the top level must be an object.
[[nodiscard]] std::expected<QJsonObject, JsonError> parseObject(const QByteArray &data);

// A JSON number that is whole and fits 64 bits, read exactly (it may be stored as an integer
// beyond a double's precision). 4.0 counts as 4; 4.5, text, null and booleans do not.
std::optional<qint64> wholeNumber(const QJsonValue &value);

} // namespace Json
