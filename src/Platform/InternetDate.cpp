/*
 * Reads and writes date-times as text, with a pattern deciding the form and QDateTime the value.
 */
#include "Platform/InternetDate.h"

#include <QRegularExpression>

namespace InternetDate {

std::optional<QDateTime> parse(const QString &text)
{
    static const QRegularExpression form(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (!form.match(text).hasMatch())
        return std::nullopt;
    const QDateTime date = QDateTime::fromString(text, Qt::ISODate);
    // Month 13 fits the pattern and is caught only here.
    if (!date.isValid())
        return std::nullopt;
    return date;
}

QString format(const QDateTime &date)
{
    return date.toUTC().toString(Qt::ISODate);
}

} // namespace InternetDate
