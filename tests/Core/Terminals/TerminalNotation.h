#pragma once

#include "Core/Terminals/TerminalPanes.h"

#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Terminal layouts written as text, so that a table of cases reads like the panel it describes.
// A terminal is one capital letter. A group lists its columns left to right, separated by "|",
// each column's terminals top to bottom, separated by spaces, with "*" after the focused one:
// "A | B C*" is A beside B above C, C focused.
namespace TerminalNotation {

inline QUuid terminal(QChar letter)
{
    return QUuid(letter.unicode(), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
}

inline QString letter(const QUuid &id)
{
    return QString(QChar(char16_t(id.data1)));
}

inline QString letter(const std::optional<QUuid> &id)
{
    return id ? letter(*id) : QStringLiteral("-");
}

inline QString letters(const QList<QUuid> &ids)
{
    QStringList written;
    for (const QUuid &id : ids)
        written.append(letter(id));
    return written.join(u' ');
}

inline TerminalPanes panes(const QString &text)
{
    TerminalPanes result;
    for (const QString &columnText : text.split(u'|', Qt::SkipEmptyParts)) {
        QList<QUuid> column;
        for (const QString &token : columnText.split(u' ', Qt::SkipEmptyParts)) {
            column.append(terminal(token[0]));
            if (token.endsWith(u'*'))
                result.focused = column.last();
        }
        result.columns.append(column);
    }
    return result;
}

inline QString writtenPanes(const TerminalPanes &panes)
{
    QStringList columns;
    for (const QList<QUuid> &column : panes.columns) {
        QStringList rows;
        for (const QUuid &id : column)
            rows.append(panes.focused == id ? letter(id) + u'*' : letter(id));
        columns.append(rows.join(u' '));
    }
    // So that a case sees a focus left on a terminal that is no longer a pane.
    if (panes.focused && !panes.ids().contains(*panes.focused))
        columns.append(u'!' + letter(panes.focused));
    return columns.join(QStringLiteral(" | "));
}

} // namespace TerminalNotation
