#pragma once

#include <QString>

#include <functional>

// The end of what a terminal holds in its active buffer: the normal screen with the rows
// scrolled off it, or the alternate screen alone while a full-screen program runs.
struct TerminalBufferTail {
    // The buffer's rows up to the last that holds more than white space.
    qint64 totalRows = 0;
    // The last of those rows, oldest first, joined with "\n".
    QString text;

    // The tail of a buffer of `rows` rows, 0 the oldest, read through `rowText`: rows at the end
    // that are empty or only white space are not counted, and of the rest the last `rowCount`
    // are read. Only the rows it needs are asked for, so a long scroll-back costs no more than
    // its end.
    static TerminalBufferTail of(qint64 rows, const std::function<QString(qint64 row)> &rowText, qint64 rowCount);
    // Empty, or white space alone: spaces, tabs and the other space separators.
    static bool isBlank(QStringView row);
};
