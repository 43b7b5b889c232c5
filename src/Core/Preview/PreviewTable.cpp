/*
 * Writes a table as Markdown with its columns padded to line up. Each cell's spans are merged,
 * escaped and marked up into one line of text, and each row is brought to the same number of
 * cells. Widths are measured on that finished text, marks and escapes included, so every cell has
 * to be rendered before the first line can be laid out.
 */
#include "Core/Preview/PreviewTable.h"

#include "Core/Preview/PreviewCharacters.h"

#include <QStringList>

#include <unicode/uchar.h>

#include <algorithm>

namespace {

bool sameStyle(const PreviewSpan &a, const PreviewSpan &b)
{
    return a.isBold == b.isBold && a.isItalic == b.isItalic && a.isCode == b.isCode
        && a.isStruckThrough == b.isStruckThrough && a.link == b.link;
}

// The spans with each run of neighbours of one style and link joined, so that a run is marked
// once rather than piece by piece.
QList<PreviewSpan> mergedSpans(const QList<PreviewSpan> &spans)
{
    // Only the last merged span is compared, so order is kept and equal styles with another
    // between them stay apart. Bold "a" and bold "b" become "**ab**", not "**a****b**".
    QList<PreviewSpan> merged;
    for (const PreviewSpan &span : spans) {
        if (!merged.isEmpty() && sameStyle(merged.last(), span))
            merged.last().text += span.text;
        else
            merged.append(span);
    }
    return merged;
}

// The length in UTF-16 units of the run of whitespace at the start of `text` (or, with
// `fromEnd`, at its end).
qsizetype whitespaceRun(const QString &text, bool fromEnd)
{
    // Whole code points are tested, but the result is in UTF-16 units because the caller cuts the
    // string with it.
    const QList<uint> points = text.toUcs4();
    qsizetype units = 0;
    for (qsizetype i = 0; i < points.size(); ++i) {
        const uint point = points.at(fromEnd ? points.size() - 1 - i : i);
        if (!u_isUWhiteSpace(UChar32(point)))
            break;
        units += QChar::requiresSurrogates(point) ? 2 : 1;
    }
    return units;
}

// `text` between two `mark`s, with its surrounding whitespace kept outside them (Markdown does
// not take "** a**" for bold); blank text gets no marks.
QString wrappedInMark(const QString &text, QStringView mark)
{
    const qsizetype leading = whitespaceRun(text, false);
    // Also catches empty text. Past this point some character is not whitespace, so the leading
    // and trailing runs cannot overlap.
    if (leading == text.size())
        return text;
    const qsizetype trailing = whitespaceRun(text, true);
    // With "**", " a b " has one unit of whitespace at either end and becomes " **a b** ".
    return text.left(leading) + mark + text.mid(leading, text.size() - leading - trailing) + mark
        + text.right(trailing);
}

QString spanMarkdown(const PreviewSpan &span)
{
    QString text = span.text;
    // A bare pipe would end the cell, in code as well, so this comes before any marks are added.
    text.replace(u'|', QStringLiteral("\\|"));
    // Pairs go first so that a CRLF becomes one space; replacing the line feed first would leave
    // the carriage return behind.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(u'\n', u' ');
    // A backtick inside the text would close a single-backtick span, hence the doubled delimiters;
    // the spaces keep them apart from a backtick at either edge.
    if (span.isCode)
        text = text.contains(u'`') ? QString(QStringLiteral("`` ") + text + QStringLiteral(" ``"))
                                   : QString(u'`' + text + u'`');
    // Code marks are already innermost, since other marks inside them would show literally. Bold,
    // italic and struck "a" comes out as "***~~a~~***", and a link then encloses it all.
    if (span.isStruckThrough)
        text = wrappedInMark(text, u"~~");
    if (span.isItalic)
        text = wrappedInMark(text, u"*");
    if (span.isBold)
        text = wrappedInMark(text, u"**");
    if (span.link && !span.link->isEmpty()) {
        // A bare target ends at a space, so one containing spaces goes in angle brackets.
        const QString target = span.link->contains(u' ') ? QString(u'<' + *span.link + u'>') : *span.link;
        text = u'[' + text + QStringLiteral("](") + target + u')';
    }
    return text;
}

QString cellMarkdown(const PreviewTable::Cell &cell)
{
    QString text;
    for (const PreviewSpan &span : mergedSpans(cell))
        text += spanMarkdown(span);
    return text;
}

// Exactly `columns` cell texts: missing cells empty, cells beyond the last column left out.
QStringList rowMarkdown(const QList<PreviewTable::Cell> &row, int columns)
{
    QStringList texts;
    texts.reserve(columns);
    for (int column = 0; column < columns; ++column)
        texts.append(column < row.size() ? cellMarkdown(row.at(column)) : QString());
    return texts;
}

QString tableLine(const QStringList &cells, const QList<qsizetype> &widths)
{
    QStringList padded;
    padded.reserve(cells.size());
    // Each width must be at least its cell's character count, or the padding length would be
    // negative; markdown() takes the maximum over the header and all rows.
    for (qsizetype column = 0; column < cells.size(); ++column)
        padded.append(cells.at(column) + QString(widths.at(column) - PreviewCharacters::count(cells.at(column)), u' '));
    return QStringLiteral("| ") + padded.join(QStringLiteral(" | ")) + QStringLiteral(" |");
}

} // namespace

int PreviewTable::columnCount() const
{
    // Rows may be longer than the header, whose missing cells are then filled with empty ones.
    qsizetype count = headers.size();
    for (const QList<Cell> &row : rows)
        count = std::max(count, row.size());
    return int(count);
}

QString PreviewTable::markdown() const
{
    // A table with no cells still gets one empty column, so the header and separator lines are
    // well formed.
    const int columns = std::max(columnCount(), 1);
    const QStringList header = rowMarkdown(headers, columns);
    QList<QStringList> body;
    body.reserve(rows.size());
    for (const QList<Cell> &row : rows)
        body.append(rowMarkdown(row, columns));

    // Three is the least width, so a column of single letters still gets "---" as its separator.
    QList<qsizetype> widths(columns, 3);
    for (int column = 0; column < columns; ++column) {
        widths[column] = std::max(widths[column], PreviewCharacters::count(header.at(column)));
        for (const QStringList &row : body)
            widths[column] = std::max(widths[column], PreviewCharacters::count(row.at(column)));
    }

    QStringList separator;
    for (qsizetype width : widths)
        separator.append(QString(width, u'-'));
    // The separator cells already have their full width, so they are joined directly without
    // padding.
    QStringList lines{tableLine(header, widths),
                      QStringLiteral("| ") + separator.join(QStringLiteral(" | ")) + QStringLiteral(" |")};
    for (const QStringList &row : body)
        lines.append(tableLine(row, widths));
    return lines.join(u'\n');
}
