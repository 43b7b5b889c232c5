/*
 * Turns preview nodes into one line of text so that a failed test can show what it compared.
 * PreviewTestValues::describe joins the text of a list of nodes, and describeNode picks the format
 * by kind, handing spans and shapes to smaller helpers. Quotes and list items hold nodes
 * themselves, so describeNode calls describe again for their children and the nesting shows as
 * braces. The two PrintTo overloads pass the same text to GoogleTest.
 */
#include "PreviewTestValues.h"

namespace {

QString describeSpans(const QList<PreviewSpan> &spans)
{
    QStringList parts;
    for (const PreviewSpan &span : spans) {
        QString flags;
        // Letters are added in this fixed order, so equal styles give equal text.
        for (const auto &[set, letter] : {std::pair(span.isBold, u'b'), std::pair(span.isItalic, u'i'),
                                          std::pair(span.isCode, u'c'), std::pair(span.isStruckThrough, u's')}) {
            if (set)
                flags += letter;
        }
        // A bold italic span "hi" that links to x reads "hi"/bi->x. An empty link target still
        // prints the arrow, which tells it apart from no link.
        parts.append(u'"' + span.text + u'"' + (flags.isEmpty() ? QString() : u'/' + flags)
                     + (span.link ? u"->" + *span.link : QString()));
    }
    return u'[' + parts.join(u", ") + u']';
}

QString describeInk(const PreviewInk &ink)
{
    // Colours are padded to six digits, so 0x3C prints as #00003c. Other inks print the number of
    // their kind.
    return ink.kind == PreviewInk::Kind::rgb ? QStringLiteral("#%1").arg(ink.rgb, 6, 16, QChar(u'0'))
                                             : QString::number(int(ink.kind));
}

QString describeShape(const PreviewShape &shape)
{
    // The kind decides which of these three contents is read below, and the other two are ignored.
    const PreviewFigureBox &b = shape.boxContent;
    const PreviewFigureLine &l = shape.lineContent;
    const PreviewFigureLabel &t = shape.labelContent;
    switch (shape.kind) {
    case PreviewShape::Kind::box:
    case PreviewShape::Kind::ellipse:
        // Each arg call fills the lowest marker still open, so the calls must follow the order of
        // the numbers. Qt reads %10 as marker ten, not as %1 followed by a zero.
        return QStringLiteral("%1(%2,%3,%4,%5 r%6 fill %7 stroke %8 w%9%10)")
            .arg(shape.kind == PreviewShape::Kind::box ? u"box" : u"ellipse")
            .arg(b.x).arg(b.y).arg(b.width).arg(b.height).arg(b.cornerRadius)
            .arg(describeInk(b.fill), describeInk(b.stroke)).arg(b.strokeWidth)
            .arg(b.isDashed ? u" dashed" : u"");
    case PreviewShape::Kind::line:
        // The four flag digits are dashed, arrow at start, arrow at end and closed, so 0010 is a
        // line with only an end arrow. Points are counted and not listed, so lines that differ
        // only in coordinates read the same.
        return QStringLiteral("line(%1 points, stroke %2 w%3 fill %4 flags %5%6%7%8)")
            .arg(l.points.size()).arg(describeInk(l.stroke)).arg(l.strokeWidth).arg(describeInk(l.fill))
            .arg(int(l.isDashed)).arg(int(l.hasArrowAtStart)).arg(int(l.hasArrowAtEnd)).arg(int(l.isClosed));
    case PreviewShape::Kind::label:
        return QStringLiteral("label(%1 chars at %2,%3 size %4 align %5 baseline %6 flags %7%8%9 ink %10)")
            .arg(t.text.size()).arg(t.x).arg(t.y).arg(t.size).arg(int(t.alignment)).arg(int(t.baseline))
            .arg(int(t.isBold)).arg(int(t.isItalic)).arg(int(t.isMonospaced)).arg(describeInk(t.ink));
    }
    return {};
}

QString describeNode(const PreviewNode &node)
{
    const QString source = QStringLiteral("@%1 ").arg(node.source);
    switch (node.kind) {
    case PreviewNode::Kind::heading:
        return source + QStringLiteral("heading %1 ").arg(node.level) + describeSpans(node.spans);
    case PreviewNode::Kind::paragraph:
        return source + QStringLiteral("paragraph ") + describeSpans(node.spans);
    case PreviewNode::Kind::code:
        // Both strings go into a single arg call, which fills them in one pass. With two calls, a
        // %2 inside the code text would be taken for the language marker.
        return source + QStringLiteral("code \"%1\" in %2").arg(node.text, node.language.value_or(QStringLiteral("(none)")));
    case PreviewNode::Kind::quote:
        // The qualified name is needed because this function is outside PreviewTestValues, and an
        // unqualified describe would not be found.
        return source + QStringLiteral("quote {") + PreviewTestValues::describe(node.children) + u'}';
    case PreviewNode::Kind::list: {
        QStringList items;
        // The check mark has three states: no value prints nothing, true prints [x] and false
        // prints [ ].
        for (const PreviewListItem &item : node.listContent.items)
            items.append(describeSpans(item.spans)
                         + (item.checked ? (*item.checked ? u" [x]" : u" [ ]") : u"")
                         + (item.children.isEmpty() ? QString() : u" {" + PreviewTestValues::describe(item.children) + u'}'));
        return source + QStringLiteral("list ordered %1 start %2 (").arg(int(node.listContent.isOrdered)).arg(node.listContent.start)
            + items.join(u"; ") + u')';
    }
    case PreviewNode::Kind::rule:
        return source + QStringLiteral("rule");
    case PreviewNode::Kind::table: {
        QStringList rows;
        for (const auto &row : node.tableContent.rows) {
            QStringList cells;
            for (const auto &cell : row)
                cells.append(describeSpans(cell));
            rows.append(cells.join(u" | "));
        }
        QStringList headers;
        for (const auto &cell : node.tableContent.headers)
            headers.append(describeSpans(cell));
        return source + QStringLiteral("table headers (") + headers.join(u" | ") + QStringLiteral(") rows (")
            + rows.join(u"; ") + u')';
    }
    case PreviewNode::Kind::figure: {
        QStringList shapes;
        for (const PreviewShape &shape : node.figureContent.shapes)
            shapes.append(describeShape(shape));
        // The label is filled in last and the shapes are appended afterwards, so percent signs in
        // either are not read as markers.
        return source + QStringLiteral("figure %1x%2 label %3 (").arg(node.figureContent.width).arg(node.figureContent.height)
            .arg(node.figureContent.label.value_or(QStringLiteral("(none)"))) + shapes.join(u"; ") + u')';
    }
    }
    return {};
}

} // namespace

// An empty list gives an empty string.
QString PreviewTestValues::describe(const QList<PreviewNode> &nodes)
{
    QStringList parts;
    for (const PreviewNode &node : nodes)
        parts.append(describeNode(node));
    return parts.join(u", ");
}

// GoogleTest finds this overload through the argument's type, so it has to stay in the namespace
// of PreviewNode.
void PrintTo(const PreviewNode &node, std::ostream *out)
{
    *out << describeNode(node).toStdString();
}

// The braces keep an empty list visible as {} in a failure message.
void PrintTo(const QList<PreviewNode> &nodes, std::ostream *out)
{
    *out << '{' << PreviewTestValues::describe(nodes).toStdString() << '}';
}
