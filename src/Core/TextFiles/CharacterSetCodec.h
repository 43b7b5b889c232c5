#pragma once

#include "Core/TextFiles/TextEncoding.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <expected>
#include <optional>

// Conversions between a text and the bytes of one character set, exact both ways: a byte or a
// character the set has no mapping for fails the conversion instead of becoming a substitute,
// so that decoding can fall through to the next candidate and saving never loses a character.
namespace CharacterSetCodec {

// Where a text cannot be encoded: the offset of the first UTF-16 unit that has no form in the
// character set.
using Encoded = std::expected<QByteArray, qsizetype>;

// The text of `bytes` (no byte-order mark), or nothing when they are not valid in the set or
// the text would not encode back to the same bytes: opening and saving never changes a file.
// The text has the spare capacity that lets a text storage take it as its own memory.
std::optional<QString> decode(QByteArrayView bytes, TextEncoding::CharacterSet characterSet);

// The bytes of `text` in the set, without a byte-order mark.
[[nodiscard]] Encoded encode(QStringView text, TextEncoding::CharacterSet characterSet);

} // namespace CharacterSetCodec
