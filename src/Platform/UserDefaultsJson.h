#pragma once

#include "Platform/UserDefaultsError.h"

#include <QByteArray>
#include <QVariantMap>

#include <expected>

// The text of a settings file: one JSON object, pretty-printed with sorted keys and a final
// newline, so that people can read and diff it.
//
// JSON has no data or date, so those are written as an object with a single tag key:
//     data  ->  {"$data": "<base64>"}
//     date  ->  {"$date": "2026-12-16T19:30:00.000Z"}     (ISO 8601, milliseconds, UTC)
// An ordinary dictionary can never be taken for a tag: every dictionary key that starts with
// "$" is written with one more "$" in front ("$price" is stored as "$$price") and read back
// without it, so a single leading "$" belongs to tags alone.
//
// Numbers written from integers read back as qint64 (exactly, beyond 2^53 too); other numbers
// read back as double. A double with no fractional part (2.0) is written as "2" and so reads
// back as the integer 2: the readers give the same answers for both. A null (which we never
// write) reads back as a missing key, or is left out of an array.
namespace UserDefaultsJson {

QByteArray serialize(const QVariantMap &values);

[[nodiscard]] std::expected<QVariantMap, UserDefaultsError> parse(const QByteArray &text);

} // namespace UserDefaultsJson
