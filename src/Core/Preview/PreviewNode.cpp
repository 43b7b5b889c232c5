/*
 * Builds preview blocks, either one at a time through the factories or as a whole list from a
 * script value. Each factory starts from a default block and sets the kind, the source and the
 * fields of that kind; the untouched defaults are what makes blocks of one kind comparable. The
 * factories store what they are given without checking it, so limits such as the heading level are
 * kept by the decoder.
 */
#include "Core/Preview/PreviewNode.h"

#include "Core/Preview/PreviewDecoder.h"
#include "Core/Preview/PreviewScriptSnapshot.h"

PreviewNode PreviewNode::heading(int level, QList<PreviewSpan> spans, qsizetype source)
{
    PreviewNode node;
    node.kind = Kind::heading;
    node.level = level;
    node.spans = std::move(spans);
    node.source = source;
    return node;
}

PreviewNode PreviewNode::paragraph(QList<PreviewSpan> spans, qsizetype source)
{
    PreviewNode node;
    node.kind = Kind::paragraph;
    node.spans = std::move(spans);
    node.source = source;
    return node;
}

// An empty `language` is stored as it comes; the decoder is what turns it into an unset one
// beforehand.
PreviewNode PreviewNode::code(QString text, std::optional<QString> language, qsizetype source)
{
    PreviewNode node;
    node.kind = Kind::code;
    node.text = std::move(text);
    node.language = std::move(language);
    node.source = source;
    return node;
}

PreviewNode PreviewNode::quote(QList<PreviewNode> children, qsizetype source)
{
    PreviewNode node;
    node.kind = Kind::quote;
    node.children = std::move(children);
    node.source = source;
    return node;
}

PreviewNode PreviewNode::list(PreviewList list, qsizetype source)
{
    PreviewNode node;
    node.kind = Kind::list;
    node.listContent = std::move(list);
    node.source = source;
    return node;
}

PreviewNode PreviewNode::rule(qsizetype source)
{
    PreviewNode node;
    node.kind = Kind::rule;
    node.source = source;
    return node;
}

PreviewNode PreviewNode::table(PreviewTable table, qsizetype source)
{
    PreviewNode node;
    node.kind = Kind::table;
    node.tableContent = std::move(table);
    node.source = source;
    return node;
}

PreviewNode PreviewNode::figure(PreviewFigure figure, qsizetype source)
{
    PreviewNode node;
    node.kind = Kind::figure;
    node.figureContent = std::move(figure);
    node.source = source;
    return node;
}

QList<PreviewNode> PreviewNode::nodes(JSContextRef context, JSValueRef value, int depth)
{
    // One call into the engine reads the whole answer; the decoding reads from what it read.
    const PreviewScriptSnapshot snapshot(context, value, depth);
    // The decoder only borrows the snapshot, so the snapshot is a named local that lives until
    // decoding ends. Value pointers into it must not be kept past this call.
    return PreviewDecoder(snapshot).nodes(snapshot.root(), depth);
}

// Both are defaulted here, where the list item's nested blocks are a complete type.
bool operator==(const PreviewListItem &, const PreviewListItem &) = default;
// Compares every field, `source` included: two paragraphs with the same text at offsets 0 and 40
// are unequal. Nested blocks are compared recursively.
bool operator==(const PreviewNode &, const PreviewNode &) = default;
