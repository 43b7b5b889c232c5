/*
 * Prepares a figure once so that it can be painted many times. The constructor walks the shapes in
 * order, and the add method for each kind resolves colours against the style, builds the paths,
 * pens or font, and appends an item with its bounds. A shape without any ink appends nothing.
 * Painting follows the same order, so later shapes cover earlier ones, and tests the bounds to
 * skip items. Colours are settled at construction, so a changed style needs a new painter.
 */
#include "Views/Preview/PreviewFigurePainter.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace {

// Half the outline plus the widest join, so that culling never clips a stroke's edge.
QRectF figureStrokeBounds(const QRectF &bounds, double strokeWidth)
{
    // A width of 2 gives a margin of 11; with no outline the margin is still 1.
    const double margin = std::max(strokeWidth, 0.0) * 5 + 1;
    return bounds.adjusted(-margin, -margin, margin, margin);
}

} // namespace

PreviewFigurePainter::PreviewFigurePainter(const PreviewFigure &figure, const PreviewStyle &style)
{
    m_items.reserve(figure.shapes.size());
    LabelFonts fonts;
    for (const PreviewShape &shape : figure.shapes) {
        switch (shape.kind) {
        case PreviewShape::Kind::box:
        case PreviewShape::Kind::ellipse:
            addBoxOrEllipse(shape, style);
            break;
        case PreviewShape::Kind::line:
            addLine(shape.lineContent, style);
            break;
        case PreviewShape::Kind::label:
            addLabel(shape.labelContent, style, fonts);
            break;
        }
    }
}

void PreviewFigurePainter::addBoxOrEllipse(const PreviewShape &shape, const PreviewStyle &style)
{
    const PreviewFigureBox &box = shape.boxContent;
    const QRectF rect(box.x, box.y, box.width, box.height);
    Item item;
    if (shape.kind == PreviewShape::Kind::ellipse) {
        item.path.addEllipse(rect);
    } else {
        // The radius is held to half the shorter side: a 40 by 10 box asking for 8 gets 5.
        const double radius = std::clamp(box.cornerRadius, 0.0, std::min(rect.width(), rect.height()) / 2);
        item.path.addRoundedRect(rect, radius, radius);
    }
    if (box.fill.kind != PreviewInk::Kind::none)
        item.fill = QBrush(style.color(box.fill));
    if (box.stroke.kind != PreviewInk::Kind::none && box.strokeWidth > 0)
        item.outline = outlinePen(style.color(box.stroke), box.strokeWidth, box.isDashed);
    // With neither fill nor outline there is nothing to paint, so no item is stored for later
    // paints to test.
    if (!item.fill && !item.outline)
        return;
    item.bounds = figureStrokeBounds(rect, item.outline ? box.strokeWidth : 0);
    m_items.append(std::move(item));
}

void PreviewFigurePainter::addLine(const PreviewFigureLine &line, const PreviewStyle &style)
{
    const QList<QPointF> &points = line.points;
    // The arrow code below reads the second point and the last but one, so at least two points are
    // required.
    if (points.size() < 2)
        return;
    Item item;
    item.path.moveTo(points.first());
    for (qsizetype i = 1; i < points.size(); ++i)
        item.path.lineTo(points[i]);
    // An open line takes no fill, even when the figure gives it one.
    if (line.isClosed) {
        item.path.closeSubpath();
        if (line.fill.kind != PreviewInk::Kind::none)
            item.fill = QBrush(style.color(line.fill));
    }
    QRectF bounds = item.path.controlPointRect();
    if (line.stroke.kind != PreviewInk::Kind::none && line.strokeWidth > 0) {
        const QColor colour = style.color(line.stroke);
        item.outline = outlinePen(colour, line.strokeWidth, line.isDashed);
        item.headBrush = QBrush(colour);
        // The head points along the last segment, not along the line from start to end, so it
        // follows a bent line.
        if (line.hasArrowAtEnd)
            item.heads.append(arrow(points.last(), points[points.size() - 2], line.strokeWidth));
        if (line.hasArrowAtStart)
            item.heads.append(arrow(points.first(), points[1], line.strokeWidth));
        // A head is wider than the stroke, so its outline must widen the bounds; otherwise the
        // item could be skipped while only the head is exposed.
        for (const QPainterPath &head : std::as_const(item.heads))
            bounds = bounds.united(head.controlPointRect());
    }
    if (!item.fill && !item.outline)
        return;
    item.bounds = figureStrokeBounds(bounds, item.outline ? line.strokeWidth : 0);
    m_items.append(std::move(item));
}

void PreviewFigurePainter::addLabel(const PreviewFigureLabel &label, const PreviewStyle &style, LabelFonts &fonts)
{
    if (label.ink.kind == PreviewInk::Kind::none || label.text.isEmpty())
        return;
    Item item;
    item.text = label.text;
    // Italic is dropped from the key for monospaced labels because labelFont ignores it there, so
    // upright and italic requests share one entry.
    const LabelFonts::key_type key{label.size, label.isBold, label.isItalic && !label.isMonospaced, label.isMonospaced};
    auto found = fonts.find(key);
    if (found == fonts.end()) {
        const QFont font = labelFont(label.size, label.isBold, label.isItalic, label.isMonospaced);
        found = fonts.emplace(key, std::pair(font, QFontMetricsF(font))).first;
    }
    item.font = found->second.first;
    item.ink = style.color(label.ink);
    const QFontMetricsF &metrics = found->second.second;
    const QSizeF size(metrics.horizontalAdvance(label.text), metrics.height());
    item.textOrigin = labelOrigin(QPointF(label.x, label.y), size, label);
    item.ascent = metrics.ascent();
    // Marks and fallback glyphs may reach past the advance and the line height.
    const double slack = label.size;
    item.bounds = QRectF(item.textOrigin, size).adjusted(-slack, -slack, slack, slack);
    m_items.append(std::move(item));
}

void PreviewFigurePainter::paint(QPainter &painter, const QRectF &exposed) const
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    for (const Item &item : m_items) {
        // Both rectangles are in figure units, so this test holds at any zoom.
        if (!item.bounds.intersects(exposed))
            continue;
        // addLabel stores no empty text, so text that isn't empty marks the item as a label, which
        // has no path to draw.
        if (!item.text.isEmpty()) {
            painter.setFont(item.font);
            painter.setPen(item.ink);
            // drawText takes the baseline, not the top, so the ascent is added: a top at 20 with
            // an ascent of 9 draws at 29.
            painter.drawText(item.textOrigin + QPointF(0, item.ascent), item.text);
            continue;
        }
        if (item.fill)
            painter.fillPath(item.path, *item.fill);
        if (item.outline) {
            painter.strokePath(item.path, *item.outline);
            // Only lines have heads. They are filled after the stroke, in the same colour, and are
            // never dashed.
            for (const QPainterPath &head : item.heads)
                painter.fillPath(head, item.headBrush);
        }
    }
    painter.restore();
}

QPainterPath PreviewFigurePainter::arrow(QPointF tip, QPointF from, double width)
{
    const QPointF d = tip - from;
    // The lower limit avoids dividing by zero when both points coincide; the direction is then
    // zero and the head shrinks to a single point.
    const double length = std::max(std::hypot(d.x(), d.y()), 0.001);
    const QPointF u = d / length;
    const double size = std::max(3.5 * width, 7.0);
    const QPointF base = tip - u * size;
    const double half = 0.38 * size;
    QPainterPath head;
    head.moveTo(tip);
    // The two back corners lie at right angles to the direction, one on each side of the base.
    // With the tip at (10, 0), the line coming from (0, 0) and width 2, the size is 7, the base is
    // (3, 0) and the corners are (3, 2.66) and (3, -2.66).
    head.lineTo(base.x() - u.y() * half, base.y() + u.x() * half);
    head.lineTo(base.x() + u.y() * half, base.y() - u.x() * half);
    head.closeSubpath();
    return head;
}

QList<qreal> PreviewFigurePainter::dashPattern(double width)
{
    // Dividing by the width turns figure units into pen widths, so the width must be above 0.
    // Width 2 gives 3 and 2.5; width 0.5 gives 6 and 6, because the minimum of 3 units applies to
    // both.
    return {std::max(3 * width, 3.0) / width, std::max(2.5 * width, 3.0) / width};
}

QPen PreviewFigurePainter::outlinePen(const QColor &colour, double width, bool dashed)
{
    QPen pen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    if (dashed) {
        pen.setDashPattern(dashPattern(width));
        pen.setDashOffset(0);
    }
    return pen;
}

QFont PreviewFigurePainter::labelFont(double size, bool bold, bool italic, bool monospaced)
{
    // The lower limit of 0.5 used below keeps the point size positive, as Qt requires; a size of
    // 16 becomes 12 points.
    QFont font = QFontDatabase::systemFont(monospaced ? QFontDatabase::FixedFont : QFontDatabase::GeneralFont);
    // A label's size is in the figure's own units, as its coordinates are: size units tall on a
    // device of 96 dots an inch (a widget's logical pixels), whatever the zoom.
    font.setPointSizeF(std::max(size, 0.5) * 72.0 / 96.0);
    if (monospaced) {
        font.setWeight(bold ? QFont::Bold : QFont::Normal);
        font.setItalic(false);
    } else {
        font.setWeight(bold ? QFont::DemiBold : QFont::Normal);
        font.setItalic(italic);
    }
    return font;
}

QPointF PreviewFigurePainter::labelOrigin(QPointF anchor, QSizeF size, const PreviewFigureLabel &label)
{
    using Alignment = PreviewFigureLabel::Alignment;
    using Baseline = PreviewFigureLabel::Baseline;
    // The fractions say how much of the text lies before the anchor. A centred, middle label of 40
    // by 10 anchored at (100, 50) starts at (80, 45).
    const double across = label.alignment == Alignment::leading ? 0 : label.alignment == Alignment::center ? 0.5 : 1;
    const double down = label.baseline == Baseline::top ? 0 : label.baseline == Baseline::middle ? 0.5 : 1;
    return {anchor.x() - across * size.width(), anchor.y() - down * size.height()};
}
