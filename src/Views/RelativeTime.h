#pragma once

#include <QDateTime>
#include <QString>

// Moments in words relative to now, with the units spelled out: "now", "3 minutes ago",
// "yesterday", "in 2 weeks", "last year".
namespace RelativeTime {

QString relative(const QDateTime &moment, const QDateTime &now = QDateTime::currentDateTime());

} // namespace RelativeTime
