/*
 * Builds fixed sample data for the preview views: a style for a given theme, one drawn figure, and
 * a list of document nodes that embeds that figure. Nothing is cached or shared, so a call builds
 * fresh values and callers may change what they get. Two local helpers fill in span flags and
 * label placement, and the public functions assemble their results into nodes and shapes.
 * Coordinates in the figure are tied to each other by hand, so moving one shape means moving the
 * lines and labels that meet it.
 */
#include "PreviewSamples.h"

namespace {

// Starts from a plain span and overwrites its flags and link, so a call names only what differs.
// The flags are positional: code alone is false, false, true, and a link alone needs all three
// false before it. An absent link stays nullopt rather than becoming an empty string.
PreviewSpan sampleSpan(QString text, bool bold = false, bool italic = false, bool code = false,
                       std::optional<QString> link = std::nullopt)
{
    PreviewSpan span = PreviewSpan::plain(std::move(text));
    span.isBold = bold;
    span.isItalic = italic;
    span.isCode = code;
    span.link = std::move(link);
    return span;
}

// The point is an anchor, not a corner: alignment and baseline say which part of the text lies on
// it. With center and middle, (80, 55) puts the text in the middle of a box that spans 20 to 140
// across and 30 to 80 down.
PreviewShape sampleLabel(QString text, double x, double y, PreviewFigureLabel::Alignment alignment,
                         PreviewFigureLabel::Baseline baseline, bool monospaced = false)
{
    PreviewFigureLabel label;
    label.text = std::move(text);
    label.x = x;
    label.y = y;
    label.alignment = alignment;
    label.baseline = baseline;
    label.isMonospaced = monospaced;
    return PreviewShape::label(label);
}

} // namespace

PreviewStyle PreviewSamples::style(const Theme &theme)
{
    PreviewStyle style;
    style.theme = theme;
    style.bodySize = 11;
    style.codeFont = QFont(QStringLiteral("DejaVu Sans Mono"));
    style.codeFont.setPointSizeF(10);
    return style;
}

PreviewFigure PreviewSamples::figure()
{
    using Kind = PreviewInk::Kind;
    using Alignment = PreviewFigureLabel::Alignment;
    using Baseline = PreviewFigureLabel::Baseline;
    PreviewFigure figure;
    // Every shape's coordinates have to fit this area; the furthest are the server box's right
    // edge at 280 + 120 = 400 and the ellipse's bottom at 120 + 60 = 180.
    figure.width = 420;
    figure.height = 200;
    figure.label = QStringLiteral("Request flow");
    PreviewFigureBox client{20, 30, 120, 50, 8, PreviewInk::named(Kind::surface), PreviewInk::named(Kind::accent), 1.5,
                            false};
    PreviewFigureBox server{280, 30, 120, 50, 8, PreviewInk::named(Kind::surface), PreviewInk::named(Kind::positive),
                            1.5, false};
    // An ellipse reuses the box type, with the rectangle as its bounds: 150 to 270 across and 120
    // to 180 down, so its centre is (210, 150), where its label goes.
    PreviewFigureBox cache{150, 120, 120, 60, 0, PreviewInk::named(Kind::none), PreviewInk::named(Kind::warning), 2,
                           true};
    figure.shapes.append(PreviewShape::box(client));
    figure.shapes.append(PreviewShape::box(server));
    figure.shapes.append(PreviewShape::ellipse(cache));
    PreviewFigureLine request;
    // Runs from the client's right edge, 20 + 120 = 140, to the server's left edge at 280, halfway
    // down both boxes: 30 + 50 / 2 = 55.
    request.points = {{140, 55}, {280, 55}};
    request.stroke = PreviewInk::named(Kind::foreground);
    request.strokeWidth = 2;
    request.hasArrowAtEnd = true;
    figure.shapes.append(PreviewShape::line(request));
    PreviewFigureLine loop;
    // Leaves the server's bottom edge at its middle (340, 80), turns at y 150 and ends at the
    // ellipse's rightmost point (270, 150).
    loop.points = {{340, 80}, {340, 150}, {270, 150}};
    loop.stroke = PreviewInk::named(Kind::negative);
    loop.strokeWidth = 1.5;
    loop.isDashed = true;
    loop.hasArrowAtEnd = loop.hasArrowAtStart = true;
    figure.shapes.append(PreviewShape::line(loop));
    PreviewFigureLine triangle;
    // Only three corners are given; isClosed supplies the edge back to the first.
    triangle.points = {{40, 130}, {100, 130}, {70, 180}};
    triangle.isClosed = true;
    triangle.fill = PreviewInk::fromRgb(0x3C8DDE);
    triangle.stroke = PreviewInk::named(Kind::border);
    figure.shapes.append(PreviewShape::line(triangle));
    figure.shapes.append(sampleLabel(QStringLiteral("client"), 80, 55, Alignment::center, Baseline::middle));
    figure.shapes.append(sampleLabel(QStringLiteral("server"), 340, 55, Alignment::center, Baseline::middle, true));
    // Mixes Latin, a symbol, right-to-left Arabic and an emoji that takes two UTF-16 units, so
    // this label needs font fallback and bidirectional ordering.
    figure.shapes.append(sampleLabel(QStringLiteral("cache ↻ مرحبا 👋"), 210, 150, Alignment::center, Baseline::middle));
    // Centred between the boxes at (140 + 280) / 2 = 210, with its bottom at 50 to clear the arrow
    // at 55.
    figure.shapes.append(sampleLabel(QStringLiteral("GET /items"), 210, 50, Alignment::center, Baseline::bottom));
    return figure;
}

QList<PreviewNode> PreviewSamples::everyKind()
{
    PreviewList list;
    list.isOrdered = true;
    list.start = 3;
    for (const char *text : {"first step", "second, with a nested list", "third"}) {
        PreviewListItem item;
        item.spans = {PreviewSpan::plain(QString::fromUtf8(text))};
        list.items.append(item);
    }
    PreviewList nested;
    // checked has three states: true and false make a task item, while leaving it unset, as for
    // the last of these items, makes an ordinary bullet.
    PreviewListItem done;
    done.spans = {PreviewSpan::plain(QStringLiteral("done task"))};
    done.checked = true;
    PreviewListItem open;
    open.spans = {PreviewSpan::plain(QStringLiteral("open task"))};
    open.checked = false;
    PreviewListItem bullet;
    bullet.spans = {PreviewSpan::plain(QStringLiteral("plain bullet"))};
    nested.items = {done, open, bullet};
    // Has to follow the loop above, since items[1] must already exist.
    list.items[1].children = {PreviewNode::list(nested, -1)};

    PreviewTable table;
    table.headers = {{PreviewSpan::plain(QStringLiteral("Name"))}, {PreviewSpan::plain(QStringLiteral("Kind"))}};
    // The rows are uneven on purpose of coverage: against two headers, the first has three cells
    // and the second has one.
    table.rows = {{{PreviewSpan::plain(QStringLiteral("alpha"))}, {sampleSpan(QStringLiteral("box"), false, false, true)},
                   {PreviewSpan::plain(QStringLiteral("extra"))}},
                  {{PreviewSpan::plain(QStringLiteral("beta"))}}};

    return {
        PreviewNode::heading(1, {PreviewSpan::plain(QStringLiteral("Heading one"))}, -1),
        PreviewNode::paragraph({PreviewSpan::plain(QStringLiteral("A paragraph with ")),
                                sampleSpan(QStringLiteral("bold"), true), PreviewSpan::plain(QStringLiteral(", ")),
                                sampleSpan(QStringLiteral("italic"), false, true),
                                PreviewSpan::plain(QStringLiteral(", ")),
                                sampleSpan(QStringLiteral("code"), false, false, true),
                                PreviewSpan::plain(QStringLiteral(", a ")),
                                sampleSpan(QStringLiteral("link"), false, false, false,
                                           QStringLiteral("https://example.com")),
                                PreviewSpan::plain(QStringLiteral(" and <img src=x> shown as written. It wraps "
                                                                  "to the width it is given, however long it is."))},
                               -1),
        PreviewNode::heading(2, {PreviewSpan::plain(QStringLiteral("Heading two"))}, -1),
        PreviewNode::code(QStringLiteral("int main()\n{\n    return 0; // a long line that scrolls sideways "
                                         "rather than wrapping at the block's edge\n}"),
                          QStringLiteral("cpp"), -1),
        PreviewNode::quote({PreviewNode::paragraph({PreviewSpan::plain(QStringLiteral("Quoted text with a ")),
                                                    sampleSpan(QStringLiteral("link"), false, false, false,
                                                               QStringLiteral("https://example.com"))},
                                                   -1),
                            PreviewNode::code(QStringLiteral("quoted code"), std::nullopt, -1)},
                           -1),
        PreviewNode::heading(3, {PreviewSpan::plain(QStringLiteral("Heading three"))}, -1),
        PreviewNode::list(list, -1),
        PreviewNode::rule(-1),
        PreviewNode::table(table, -1),
        PreviewNode::figure(figure(), -1),
    };
}
