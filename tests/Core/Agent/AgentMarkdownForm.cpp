/*
 * Turns preview blocks into one line of text that a table of expected readings can hold. The
 * functions call each other down the tree: nodes() writes a block, a list's items write their
 * spans and then their children through nodes() again. Nothing is escaped, so a "|" in the text
 * looks like the mark between two spans.
 */
#include "AgentMarkdownForm.h"

#include <QStringList>

namespace {

// Wraps from the inside out in a fixed order: code, italic, bold, struck through, link. Bold
// italic code "c" becomes ***`c`***, whatever order the source nested its marks in.
QString span(const PreviewSpan &span)
{
    QString text = span.text;
    // Keeps the form on one line and makes a kept line break visible.
    text.replace(u'\n', u'⏎');
    if (span.isCode)
        text = u'`' + text + u'`';
    if (span.isItalic)
        text = u'*' + text + u'*';
    if (span.isBold)
        text = u"**" + text + u"**";
    if (span.isStruckThrough)
        text = u"~~" + text + u"~~";
    if (span.link)
        text = u'<' + text + u'>' + u'(' + *span.link + u')';
    return text;
}

// The box has three cases: no value means no task and prints nothing, while true and false print
// their own signs. An item "a" with a paragraph "b" below it gives (a>P[b]).
QString item(const PreviewListItem &item)
{
    const QString box = item.checked ? (*item.checked ? QStringLiteral("☑") : QStringLiteral("☐")) : QString();
    const QString children = item.children.isEmpty() ? QString() : u'>' + AgentMarkdownForm::nodes(item.children);
    return u'(' + box + AgentMarkdownForm::spans(item.spans) + children + u')';
}

QString node(const PreviewNode &node)
{
    switch (node.kind) {
    case PreviewNode::Kind::heading:
        return QStringLiteral("H%1[").arg(node.level) + AgentMarkdownForm::spans(node.spans) + u']';
    case PreviewNode::Kind::paragraph:
        return u"P[" + AgentMarkdownForm::spans(node.spans) + u']';
    case PreviewNode::Kind::code: {
        QString text = node.text;
        text.replace(u'\n', u'⏎');
        return u'C' + (node.language ? u':' + *node.language : QString()) + u'[' + text + u']';
    }
    case PreviewNode::Kind::quote:
        return u"Q[" + AgentMarkdownForm::nodes(node.children) + u']';
    case PreviewNode::Kind::list: {
        QString items;
        for (const PreviewListItem &each : node.listContent.items)
            items += item(each);
        // The start number is written just for ordered lists, so a list from 3 gives "L3.[(a)(b)]"
        // and the numbers of later items don't show.
        return u'L' + (node.listContent.isOrdered ? QString::number(node.listContent.start) + u'.' : QStringLiteral("-"))
            + u'[' + items + u']';
    }
    case PreviewNode::Kind::rule:
        return QStringLiteral("R");
    case PreviewNode::Kind::table: {
        QStringList rows;
        // The headers become the first row, so "T[a;b/x;y]" has the headers a and b. An empty cell
        // leaves nothing between its semicolons.
        QList<QList<PreviewTable::Cell>> all{node.tableContent.headers};
        all.append(node.tableContent.rows);
        for (const auto &row : all) {
            QStringList cells;
            for (const auto &cell : row)
                cells.append(AgentMarkdownForm::spans(cell));
            rows.append(cells.join(u';'));
        }
        return u"T[" + rows.join(u'/') + u']';
    }
    case PreviewNode::Kind::figure:
        return QStringLiteral("F");
    }
    // Reached just by a kind outside the cases above.
    return {};
}

} // namespace

QString AgentMarkdownForm::spans(const QList<PreviewSpan> &spans)
{
    QStringList parts;
    for (const PreviewSpan &each : spans)
        parts.append(span(each));
    // The separator shows where spans are cut, so a reading with the right text but wrong spans
    // fails too.
    return parts.join(u'|');
}

QString AgentMarkdownForm::nodes(const QList<PreviewNode> &nodes)
{
    QStringList parts;
    for (const PreviewNode &each : nodes)
        parts.append(node(each));
    return parts.join(u' ');
}
