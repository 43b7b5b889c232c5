/*
 * Decodes a snapshot into preview blocks by recursive descent: an array of blocks leads to single
 * blocks, and quotes and list items lead back to arrays of blocks one level deeper. The depth
 * handed down ends that recursion. Malformed input is handled in two ways: a bad block, span or
 * list item is dropped and its siblings stay, while one bad shape or point refuses the whole
 * figure. Nothing is reported in either case; a refusal travels up as an empty optional. The
 * methods share only the reader, which holds no decoding state, so the order of reads does not
 * affect the result.
 */
#include "Core/Preview/PreviewDecoder.h"

#include "Core/Preview/PreviewCharacters.h"

#include <algorithm>

namespace {

// Unknown, empty or differently cased text falls through to the default, so a misspelt alignment
// does not cost the figure its label.
PreviewFigureLabel::Alignment labelAlignment(const QString &raw)
{
    if (raw == u"left" || raw == u"leading")
        return PreviewFigureLabel::Alignment::leading;
    if (raw == u"right" || raw == u"trailing")
        return PreviewFigureLabel::Alignment::trailing;
    return PreviewFigureLabel::Alignment::center;
}

PreviewFigureLabel::Baseline labelBaseline(const QString &raw)
{
    if (raw == u"top")
        return PreviewFigureLabel::Baseline::top;
    if (raw == u"bottom")
        return PreviewFigureLabel::Baseline::bottom;
    return PreviewFigureLabel::Baseline::middle;
}

} // namespace

// The reader keeps a reference to the snapshot, so the snapshot must outlive the decoder.
PreviewDecoder::PreviewDecoder(const PreviewScriptSnapshot &snapshot)
    : m_read(snapshot)
{
}

// Arrays at depths 0 to 7 are decoded and one at depth 8 gives no blocks, which bounds the
// recursion through quotes and lists. A value that is no array also gives an empty list.
QList<PreviewNode> PreviewDecoder::nodes(Value value, int depth)
{
    QList<PreviewNode> decoded;
    if (depth >= maxDepth)
        return decoded;
    const PreviewScriptReader::Array array = m_read.array(value);
    for (int i = 0; i < array.count; ++i) {
        if (std::optional<PreviewNode> block = node(m_read.element(array, i), depth))
            decoded.append(std::move(*block));
    }
    return decoded;
}

std::optional<PreviewNode> PreviewDecoder::node(Value element, int depth)
{
    // Elements that are no objects, such as a bare string or a number, become null here and are
    // dropped.
    const Value value = m_read.object(element);
    if (!value)
        return std::nullopt;
    // A block without a numeric source still decodes; -1 marks its place as unknown.
    const qsizetype source = m_read.integer(m_read.property(value, Key::source)).value_or(-1);
    // A missing type becomes an empty string, which matches no branch and ends at the final
    // refusal, as an unknown type does.
    const QString type = m_read.text(m_read.property(value, Key::type)).value_or(QString());
    if (type == u"heading") {
        // Out-of-range levels are pulled in rather than refused: 9 becomes 6, 0 becomes 1, and a
        // missing level is 1.
        const int level = std::clamp(m_read.integer(m_read.property(value, Key::level)).value_or(1), 1, 6);
        return PreviewNode::heading(level, spans(m_read.property(value, Key::spans)), source);
    }
    if (type == u"paragraph")
        return PreviewNode::paragraph(spans(m_read.property(value, Key::spans)), source);
    if (type == u"code") {
        // The text must be present as a string, but it may be empty: an empty code block is kept.
        std::optional<QString> text = m_read.text(m_read.property(value, Key::text));
        if (!text)
            return std::nullopt;
        // An empty language is stored as none, so later code needs to test only whether one is
        // set.
        std::optional<QString> language = m_read.text(m_read.property(value, Key::language));
        if (language && language->isEmpty())
            language.reset();
        return PreviewNode::code(std::move(*text), std::move(language), source);
    }
    // A quote is kept even when no child decodes. One found at depth 7 asks for children at depth
    // 8 and so stays as an empty quote.
    if (type == u"quote")
        return PreviewNode::quote(nodes(m_read.property(value, Key::children), depth + 1), source);
    // The depth is passed unchanged because list() adds the level itself.
    if (type == u"list")
        return list(value, source, depth);
    if (type == u"rule")
        return PreviewNode::rule(source);
    if (type == u"figure") {
        std::optional<PreviewFigure> drawn = figure(value);
        if (!drawn)
            return std::nullopt;
        return PreviewNode::figure(std::move(*drawn), source);
    }
    if (type == u"table")
        return table(value, source);
    return std::nullopt;
}

std::optional<PreviewNode> PreviewDecoder::list(Value value, qsizetype source, int depth)
{
    PreviewList list;
    // Items are read one level deeper and hand that same depth to their children, so a list costs
    // one level, as a quote does. For a list at depth 0, the blocks nested in its items are at
    // depth 1.
    list.items = listItems(m_read.property(value, Key::items), depth + 1);
    // This also drops a list at depth 7: its items would be at depth 8, where none are read. A
    // quote at that depth would remain, but empty.
    if (list.items.isEmpty())
        return std::nullopt;
    list.isOrdered = m_read.flag(m_read.property(value, Key::ordered));
    // A fractional start loses its fraction, so 3.7 counts from 3. Zero and negative starts are
    // kept.
    list.start = m_read.integer(m_read.property(value, Key::start)).value_or(1);
    return PreviewNode::list(std::move(list), source);
}

std::optional<PreviewNode> PreviewDecoder::table(Value value, qsizetype source)
{
    PreviewTable table;
    table.headers = cells(m_read.property(value, Key::headers));
    const PreviewScriptReader::Array rows = m_read.array(m_read.property(value, Key::rows));
    table.rows.reserve(rows.count);
    // A row that is no array is appended as a row without cells, so the rows after it keep their
    // positions. Rows are not padded or cut to the number of headers.
    for (int i = 0; i < rows.count; ++i)
        table.rows.append(cells(m_read.element(rows, i)));
    // Either part alone is enough: headers without rows make a table, and so do rows without
    // headers.
    if (table.headers.isEmpty() && table.rows.isEmpty())
        return std::nullopt;
    return PreviewNode::table(std::move(table), source);
}

QList<PreviewSpan> PreviewDecoder::spans(Value value)
{
    QList<PreviewSpan> decoded;
    const PreviewScriptReader::Array array = m_read.array(value);
    decoded.reserve(array.count);
    for (int i = 0; i < array.count; ++i) {
        if (std::optional<PreviewSpan> run = span(m_read.element(array, i)))
            decoded.append(std::move(*run));
    }
    return decoded;
}

std::optional<PreviewSpan> PreviewDecoder::span(Value element)
{
    const Value value = m_read.object(element);
    if (!value)
        return std::nullopt;
    // A span needs a string as its text, though an empty one will do; the style flags are optional
    // and read as false when absent.
    std::optional<QString> text = m_read.text(m_read.property(value, Key::text));
    if (!text)
        return std::nullopt;
    PreviewSpan span;
    span.text = std::move(*text);
    span.isBold = m_read.flag(m_read.property(value, Key::bold));
    span.isItalic = m_read.flag(m_read.property(value, Key::italic));
    span.isCode = m_read.flag(m_read.property(value, Key::code));
    span.isStruckThrough = m_read.flag(m_read.property(value, Key::strike));
    std::optional<QString> link = m_read.text(m_read.property(value, Key::link));
    // An empty link counts as no link.
    if (link && !link->isEmpty())
        span.link = std::move(link);
    return span;
}

QList<PreviewListItem> PreviewDecoder::listItems(Value value, int depth)
{
    QList<PreviewListItem> items;
    // Without this check a list at the limit would still show its items, only without their nested
    // blocks; with it the whole list goes.
    if (depth >= maxDepth)
        return items;
    const PreviewScriptReader::Array array = m_read.array(value);
    for (int i = 0; i < array.count; ++i) {
        const Value element = m_read.object(m_read.element(array, i));
        if (!element)
            continue;
        PreviewListItem item;
        item.spans = spans(m_read.property(element, Key::spans));
        // The strict reading keeps "absent" apart from "false". flag() would give false for a
        // missing value and so turn plain items into unticked tasks.
        item.checked = m_read.strictFlag(m_read.property(element, Key::checked));
        item.children = nodes(m_read.property(element, Key::children), depth);
        items.append(std::move(item));
    }
    return items;
}

QList<PreviewTable::Cell> PreviewDecoder::cells(Value value)
{
    // A cell that is no array of spans reads as no spans: an empty cell that keeps its column.
    QList<PreviewTable::Cell> decoded;
    const PreviewScriptReader::Array array = m_read.array(value);
    decoded.reserve(array.count);
    for (int i = 0; i < array.count; ++i)
        decoded.append(spans(m_read.element(array, i)));
    return decoded;
}

std::optional<PreviewFigure> PreviewDecoder::figure(Value value)
{
    // Accepts sizes above 0 and up to and including `maxFigureSize`. Zero, negative, infinite, NaN
    // and missing sizes all refuse the figure.
    const auto size = [&](Key key) -> std::optional<double> {
        const std::optional<double> read = m_read.finiteNumber(m_read.property(value, key));
        if (!read || *read <= 0 || *read > maxFigureSize)
            return std::nullopt;
        return read;
    };
    PreviewFigure figure;
    const std::optional<double> width = size(Key::width);
    if (!width)
        return std::nullopt;
    const std::optional<double> height = size(Key::height);
    if (!height)
        return std::nullopt;
    figure.width = *width;
    figure.height = *height;
    const PreviewScriptReader::Array shapes = m_read.array(m_read.property(value, Key::shapes));
    // The test and the loop use `length`, not `count`. Elements that exist but were not read then
    // come back as null and refuse the figure, where `count` would let a partly read drawing pass
    // as complete. The reader's cap of 100,000 elements lies above the limit of 4,000, so it
    // cannot hide an oversized array.
    if (shapes.length < 1 || shapes.length > maxFigureShapes)
        return std::nullopt;
    figure.shapes.reserve(shapes.length);
    for (int i = 0; i < shapes.length; ++i) {
        std::optional<PreviewShape> drawn = shape(m_read.element(shapes, i));
        // A block list skips its bad entries, but a drawing lacking one of its shapes could
        // mislead, so it is refused as a whole.
        if (!drawn)
            return std::nullopt;
        figure.shapes.append(std::move(*drawn));
    }
    // The caption is optional, and a malformed one does not refuse the figure.
    figure.label = m_read.text(m_read.property(value, Key::label));
    return figure;
}

std::optional<PreviewShape> PreviewDecoder::shape(Value element)
{
    const Value value = m_read.object(element);
    if (!value)
        return std::nullopt;
    const QString type = m_read.text(m_read.property(value, Key::type)).value_or(QString());
    if (type == u"box" || type == u"ellipse") {
        std::optional<PreviewFigureBox> rectangle = box(value);
        if (!rectangle)
            return std::nullopt;
        // Both kinds share the same fields and checks, a corner radius included; only the kind of
        // shape differs.
        return type == u"box" ? PreviewShape::box(std::move(*rectangle)) : PreviewShape::ellipse(std::move(*rectangle));
    }
    if (type == u"line") {
        std::optional<PreviewFigureLine> polyline = line(value);
        return polyline ? std::optional(PreviewShape::line(std::move(*polyline))) : std::nullopt;
    }
    if (type == u"label") {
        std::optional<PreviewFigureLabel> text = label(value);
        return text ? std::optional(PreviewShape::label(std::move(*text))) : std::nullopt;
    }
    return std::nullopt;
}

std::optional<PreviewFigureBox> PreviewDecoder::box(Value value)
{
    PreviewFigureBox box;
    const std::optional<double> x = m_read.finiteNumber(m_read.property(value, Key::x));
    // Each number is read only if the one before it was valid. A set `height` therefore proves
    // that all four are set, and the single test below covers every dereference.
    const std::optional<double> y = x ? m_read.finiteNumber(m_read.property(value, Key::y)) : std::nullopt;
    const std::optional<double> width = y ? m_read.finiteNumber(m_read.property(value, Key::width)) : std::nullopt;
    const std::optional<double> height =
        width ? m_read.finiteNumber(m_read.property(value, Key::height)) : std::nullopt;
    // A zero width or height is allowed here, unlike for the figure itself. The position may be
    // any finite number, also outside the figure.
    if (!height || *width < 0 || *height < 0)
        return std::nullopt;
    box.x = *x;
    box.y = *y;
    box.width = *width;
    box.height = *height;
    // A negative radius becomes 0, and so does a missing one.
    box.cornerRadius = std::max(0.0, m_read.finiteNumber(m_read.property(value, Key::radius)).value_or(0));
    box.fill = ink(m_read.property(value, Key::fill), PreviewInk::Kind::surface);
    box.stroke = ink(m_read.property(value, Key::stroke), PreviewInk::Kind::border);
    box.strokeWidth = strokeWidth(m_read.property(value, Key::strokeWidth));
    box.isDashed = m_read.flag(m_read.property(value, Key::dashed));
    return box;
}

std::optional<PreviewFigureLine> PreviewDecoder::line(Value value)
{
    PreviewFigureLine line;
    const PreviewScriptReader::Array points = m_read.array(m_read.property(value, Key::points));
    // As with shapes, the full `length` is used, so a line whose points were only partly read is
    // refused rather than shortened.
    if (points.length < minLinePoints || points.length > maxLinePoints)
        return std::nullopt;
    line.points.reserve(points.length);
    for (int i = 0; i < points.length; ++i) {
        // A point that is no object needs no test of its own: its properties read as null, `x` is
        // then unset, and the line is refused.
        const Value point = m_read.object(m_read.element(points, i));
        const std::optional<double> x = m_read.finiteNumber(m_read.property(point, Key::x));
        const std::optional<double> y = x ? m_read.finiteNumber(m_read.property(point, Key::y)) : std::nullopt;
        if (!y)
            return std::nullopt;
        line.points.append(QPointF(*x, *y));
    }
    line.stroke = ink(m_read.property(value, Key::stroke), PreviewInk::Kind::border);
    line.strokeWidth = strokeWidth(m_read.property(value, Key::strokeWidth));
    line.isDashed = m_read.flag(m_read.property(value, Key::dashed));
    line.hasArrowAtStart = m_read.flag(m_read.property(value, Key::arrowStart));
    line.hasArrowAtEnd = m_read.flag(m_read.property(value, Key::arrowEnd));
    line.isClosed = m_read.flag(m_read.property(value, Key::closed));
    // The fill defaults to none, while a box defaults to the surface ink, so a line is filled only
    // on request. It is stored even when the line is not closed.
    line.fill = ink(m_read.property(value, Key::fill), PreviewInk::Kind::none);
    return line;
}

std::optional<PreviewFigureLabel> PreviewDecoder::label(Value value)
{
    PreviewFigureLabel label;
    std::optional<QString> text = m_read.text(m_read.property(value, Key::text));
    // The size in UTF-16 units is tested first because it is cheap: each character takes at least
    // one unit, so 512 units or fewer cannot exceed the limit. Only longer texts are counted. For
    // example, 300 emoji of two units each make 600 units but 300 characters, and pass.
    if (!text || text->isEmpty() || (text->size() > maxLabelCharacters
            && PreviewCharacters::count(*text, maxLabelCharacters) > maxLabelCharacters))
        return std::nullopt;
    const std::optional<double> x = m_read.finiteNumber(m_read.property(value, Key::x));
    const std::optional<double> y = x ? m_read.finiteNumber(m_read.property(value, Key::y)) : std::nullopt;
    if (!y)
        return std::nullopt;
    label.text = std::move(*text);
    label.x = *x;
    label.y = *y;
    // The size is 13 when missing or not finite; others are clamped, so 0.5 becomes 1 and 900
    // becomes 400.
    label.size = std::clamp(m_read.finiteNumber(m_read.property(value, Key::size)).value_or(13), 1.0, 400.0);
    label.alignment = labelAlignment(m_read.text(m_read.property(value, Key::align)).value_or(QString()));
    label.baseline = labelBaseline(m_read.text(m_read.property(value, Key::baseline)).value_or(QString()));
    label.isBold = m_read.flag(m_read.property(value, Key::bold));
    label.isItalic = m_read.flag(m_read.property(value, Key::italic));
    label.isMonospaced = m_read.flag(m_read.property(value, Key::mono));
    label.ink = ink(m_read.property(value, Key::ink), PreviewInk::Kind::foreground);
    return label;
}

// A missing or non-finite width is 1. Zero is kept and negative widths become 0, so a bad width
// never refuses a shape.
double PreviewDecoder::strokeWidth(Value value) const
{
    return std::clamp(m_read.finiteNumber(value).value_or(1), 0.0, 40.0);
}

// The fallback covers an absent value, one that is no string and an unknown name. An explicit
// "none" is a known name, so it wins over the fallback and can switch off a box's fill or stroke.
PreviewInk PreviewDecoder::ink(Value value, PreviewInk::Kind fallback) const
{
    if (const std::optional<QString> raw = m_read.text(value)) {
        if (const std::optional<PreviewInk> named = PreviewInk::fromRawValue(*raw))
            return *named;
    }
    return PreviewInk::named(fallback);
}
