#pragma once

#include "Platform/Json5Error.h"
#include "Platform/Json5Value.h"

#include <QByteArray>
#include <QByteArrayView>

#include <expected>

// JSON5, the superset of JSON that people write by hand: comments, trailing commas, keys
// without quotes, single-quoted strings and strings continued over a line, hexadecimal numbers,
// numbers with a "+" or a bare ".", Infinity and NaN, and more kinds of white space. It is read
// into a value that keeps the order of every object's members and every number as written, and
// written back as plain JSON.
namespace Json5 {

// How deeply arrays and objects may nest. Deeper input is refused with an error, so that no
// file can exhaust the stack of the reader, the writer or the value's destructor.
inline constexpr int maximumDepth = 512;

// Reads UTF-8 JSON5 holding one value of any kind, with white space and comments around it. An
// error says what was wrong and where, by line and column.
[[nodiscard]] std::expected<Json5Value, Json5Error> parse(QByteArrayView data);

// `value` as pretty JSON in the program's layout (that of `Json::writePretty`), with the members
// of each object in the order held, "/" unescaped and one final line feed. Infinity, NaN and a
// hexadecimal integer too wide for 64 bits have no exact JSON spelling: rather than write
// something else in their place, it fails, naming where the value is.
[[nodiscard]] std::expected<QByteArray, Json5Error> writePretty(const Json5Value &value);

} // namespace Json5
