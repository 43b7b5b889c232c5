/*
 * Reads a terminal buffer from its end backwards, through a callback, to find its last rows with
 * content.
 */
#include "Core/Terminals/TerminalBufferTail.h"

#include <QStringList>

#include <algorithm>

TerminalBufferTail TerminalBufferTail::of(qint64 rows, const std::function<QString(qint64 row)> &rowText, qint64 rowCount)
{
    QStringList taken;
    qint64 total = rows;
    // The last row that counts is read while looking for it; it is the first one taken.
    while (total > 0) {
        QString last = rowText(total - 1);
        if (!isBlank(last)) {
            taken.append(std::move(last));
            break;
        }
        --total;
    }
    // With 10 rows, the last two blank, and rowCount 3, total is 8 and wanted 3: row 7 is already
    // taken, the loop adds 6 and 5.
    const qint64 wanted = std::clamp<qint64>(rowCount, 0, total);
    if (wanted == 0)
        return {total, {}};
    taken.reserve(qsizetype(wanted));
    for (qint64 row = total - 2; row >= total - wanted; --row)
        taken.append(rowText(row));
    std::reverse(taken.begin(), taken.end());
    return {total, taken.join(u'\n')};
}

bool TerminalBufferTail::isBlank(QStringView row)
{
    return std::all_of(row.begin(), row.end(), [](QChar c) { return c.isSpace(); });
}
