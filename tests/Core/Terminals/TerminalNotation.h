#pragma once

#include "Core/Terminals/TerminalGroups.h"
#include "Core/Terminals/TerminalPanes.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// Terminal layouts written as text, so that a table of cases reads like the panel it describes.
// A terminal is one capital letter. A group lists its columns left to right, separated by "|",
// each column's terminals top to bottom, separated by spaces, with "*" after the focused one:
// "A | B C*" is A beside B above C, C focused. Groups are each put in parentheses, the active
// one preceded by ">": "(A*) >(B* | C)". Where the active index names no group it follows as
// "@index"; an empty list of groups with index 0 is the empty text.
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

inline TerminalGroups groups(const QString &text)
{
    static const QRegularExpression group(QStringLiteral(R"((>?)\(([^)]*)\))"));
    TerminalGroups result;
    for (const QRegularExpressionMatch &match : group.globalMatch(text)) {
        if (!match.captured(1).isEmpty())
            result.activeIndex = result.groups.size();
        result.groups.append(panes(match.captured(2)));
    }
    static const QRegularExpression activeIndex(QStringLiteral(R"(@(-?\d+))"));
    if (const QRegularExpressionMatch match = activeIndex.match(text); match.hasMatch())
        result.activeIndex = match.captured(1).toLongLong();
    return result;
}

inline QString writtenGroups(const TerminalGroups &groups)
{
    QStringList written;
    for (qsizetype index = 0; index < groups.groups.size(); ++index) {
        const QString group = u'(' + writtenPanes(groups.groups[index]) + u')';
        written.append(index == groups.activeIndex ? u'>' + group : group);
    }
    const bool activeNamesAGroup = groups.activeIndex >= 0 && groups.activeIndex < groups.groups.size();
    if (!activeNamesAGroup && !(groups.groups.isEmpty() && groups.activeIndex == 0))
        written.append(u'@' + QString::number(groups.activeIndex));
    return written.join(u' ');
}

} // namespace TerminalNotation
