#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// Internet dates and times as the program's documents carry them: "2026-12-01T09:30:00Z" or
// with an offset ("+01:00"), to the second, no fractions. The form is checked first, since
// QDateTime alone also takes fractions, no zone and more.
namespace InternetDate {

std::optional<QDateTime> parse(const QString &text);
// In UTC with "Z".
QString format(const QDateTime &date);

} // namespace InternetDate
