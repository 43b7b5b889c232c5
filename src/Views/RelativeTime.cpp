/*
 * Words the gap between two moments in the largest unit that fits. Under an hour it goes by
 * elapsed seconds, beyond that by local calendar dates, with hours used only while both moments
 * share a date.
 */
#include "Views/RelativeTime.h"

#include <QCoreApplication>

#include <cstdlib>

namespace RelativeTime {

namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(RelativeTime)
};

QString counted(qint64 count, const char *one, const char *many, bool past)
{
    const QString amount = count == 1 ? Text::tr(one) : Text::tr(many).arg(count);
    return past ? Text::tr("%1 ago").arg(amount) : Text::tr("in %1").arg(amount);
}

// One step of the wording: the named word for one unit ("yesterday"), else the count.
QString named(qint64 count, const char *previous, const char *next, const char *one, const char *many, bool past)
{
    if (count == 1)
        return Text::tr(past ? previous : next);
    return counted(count, one, many, past);
}

} // namespace

QString relative(const QDateTime &moment, const QDateTime &now)
{
    // Equal moments count as past, though under 60 seconds the direction is dropped anyway.
    const bool past = moment <= now;
    const qint64 seconds = std::abs(moment.secsTo(now));
    if (seconds < 60)
        return Text::tr("now");
    if (seconds < 3600)
        return counted(seconds / 60, "1 minute", "%1 minutes", past);
    // Counts date changes, not 24-hour spans: 23:00 to 01:00 is two hours but one day, so it reads
    // "yesterday".
    const qint64 days = std::abs(moment.toLocalTime().date().daysTo(now.toLocalTime().date()));
    if (days == 0)
        return counted(seconds / 3600, "1 hour", "%1 hours", past);
    if (days < 7)
        return named(days, "yesterday", "tomorrow", "1 day", "%1 days", past);
    if (days < 30)
        return named(days / 7, "last week", "next week", "1 week", "%1 weeks", past);
    // Division rounds down, so 59 days is "last month" and 364 days is "12 months ago".
    if (days < 365)
        return named(days / 30, "last month", "next month", "1 month", "%1 months", past);
    return named(days / 365, "last year", "next year", "1 year", "%1 years", past);
}

} // namespace RelativeTime
