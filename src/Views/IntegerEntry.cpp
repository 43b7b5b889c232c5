/*
 * Trims spaces and tabs from an entry, checks its sign and digits, then converts what is left to a
 * number.
 */
#include "Views/IntegerEntry.h"

#include <algorithm>

namespace IntegerEntry {

std::optional<qint64> parse(const QString &entry)
{
    qsizetype start = 0;
    qsizetype end = entry.size();
    const auto blank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (start < end && blank(entry.at(start)))
        ++start;
    while (end > start && blank(entry.at(end - 1)))
        --end;
    const QStringView digits = QStringView(entry).mid(start, end - start);
    const qsizetype first = !digits.isEmpty() && (digits.front() == u'+' || digits.front() == u'-') ? 1 : 0;
    // `first` counts the sign, so an empty entry (0 == 0) and a lone "+" (1 == 1) both stop here.
    if (digits.size() == first
        || !std::all_of(digits.begin() + first, digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    // Digits alone can still overflow: 9223372036854775808 leaves `ok` false and gives none.
    bool ok = false;
    const qint64 number = digits.toLongLong(&ok, 10);
    return ok ? std::optional(number) : std::nullopt;
}

} // namespace IntegerEntry
