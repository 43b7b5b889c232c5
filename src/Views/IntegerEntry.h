#pragma once

#include <QString>

#include <optional>

// Whole numbers as the user types them into the small sheets (a line to go to, the start and
// step of a numbered column).
namespace IntegerEntry {

// A base-10 integer with an optional "+" or "-", spaces and tabs around it allowed, within the
// signed 64-bit range; none for anything else ("7a", "0x10", "", "4 2").
std::optional<qint64> parse(const QString &entry);

} // namespace IntegerEntry
