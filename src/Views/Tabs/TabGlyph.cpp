/*
 * Draws each mark as vector shapes scaled to the space given. `paint` first reduces the bounds to
 * a whole-pixel square, then hands that box to one helper per kind, and the helpers express their
 * measures largely as fractions of it. The helpers set pen and brush freely, since `paint` saves
 * the painter before them and restores it after.
 */
#include "Views/Tabs/TabGlyph.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace TabGlyph {

namespace {

// The largest square of `bounds`, centred, shrunk to whole pixels so strokes stay crisp.
QRectF square(const QRectF &bounds)
{
    // Bounds of 14.6 by 16 at the origin give a side of 14. Centring puts the left edge at 0.3,
    // which rounds to 0, and the top at 1, so the box is (0, 1, 14, 14).
    const qreal side = std::floor(std::min(bounds.width(), bounds.height()));
    QRectF box(0, 0, side, side);
    box.moveCenter(bounds.center());
    return QRectF(std::round(box.left()), std::round(box.top()), side, side);
}

QPainterPath page(const QRectF &box)
{
    const qreal width = box.width() * 0.72;
    const qreal fold = width * 0.32;
    // A box 12 wide gives a sheet 8.64 wide and 11 high, with a cut corner of about 2.76. The half
    // pixel left above and below makes room for the outline, which straddles the path.
    const QRectF sheet(box.center().x() - width / 2, box.top() + 0.5, width, box.height() - 1);
    QPainterPath path;
    path.moveTo(sheet.topLeft());
    path.lineTo(sheet.right() - fold, sheet.top());
    path.lineTo(sheet.right(), sheet.top() + fold);
    path.lineTo(sheet.bottomRight());
    path.lineTo(sheet.bottomLeft());
    path.closeSubpath();
    return path;
}

void paintDocument(QPainter &painter, const QRectF &box, const QColor &colour, bool filled)
{
    const QPainterPath sheet = page(box);
    painter.setPen(QPen(colour, 1.1, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(filled ? QBrush(colour) : QBrush(Qt::NoBrush));
    painter.drawPath(sheet);
    const QRectF area = sheet.boundingRect();
    // On a filled page, lines in the page's own colour would vanish, so they turn nearly opaque
    // white.
    const QColor lines = filled ? QColor(255, 255, 255, 230) : colour;
    painter.setPen(QPen(lines, 1.0, Qt::SolidLine, Qt::RoundCap));
    for (int line = 0; line < 3; ++line) {
        // The lines sit at 0.42, 0.60 and 0.78 of the page's height, clear of the cut corner, and
        // span the middle half of its width.
        const qreal y = area.top() + area.height() * (0.42 + 0.18 * line);
        painter.drawLine(QPointF(area.left() + area.width() * 0.25, y), QPointF(area.right() - area.width() * 0.25, y));
    }
}

void paintPuzzle(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const qreal unit = box.width() / 10;
    // The box counts as ten units. The body covers 1 to 7 across and 3 to 9 down, which leaves
    // room above and to the right for the knobs: centred on those edges with radius 1.6, they
    // reach up to 1.4 and out to 8.6.
    const QRectF body(box.left() + unit, box.top() + 3 * unit, 6 * unit, 6 * unit);
    QPainterPath path;
    path.addRoundedRect(body, unit, unit);
    path.addEllipse(QPointF(body.center().x(), body.top()), 1.6 * unit, 1.6 * unit);
    path.addEllipse(QPointF(body.right(), body.center().y()), 1.6 * unit, 1.6 * unit);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(path.simplified());
}

void paintCross(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const qreal inset = box.width() * 0.25;
    const QRectF arms = box.adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(arms.topLeft(), arms.bottomRight());
    painter.drawLine(arms.topRight(), arms.bottomLeft());
}

void paintPlus(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const qreal inset = box.width() * 0.2;
    const QRectF arms = box.adjusted(inset, inset, -inset, -inset);
    painter.setPen(QPen(colour, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(arms.center().x(), arms.top()), QPointF(arms.center().x(), arms.bottom()));
    painter.drawLine(QPointF(arms.left(), arms.center().y()), QPointF(arms.right(), arms.center().y()));
}

void paintDot(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const qreal radius = box.width() * 0.28;
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawEllipse(box.center(), radius, radius);
}

void paintDashedRectangle(QPainter &painter, const QRectF &box, const QColor &colour)
{
    const QRectF frame = box.adjusted(1, box.height() * 0.18, -1, -box.height() * 0.18);
    QPen pen(colour, 1.2, Qt::CustomDashLine, Qt::FlatCap);
    // Dash lengths count in pen widths: at 1.2 wide, dashes are 3.6 long with gaps of 3. Flat caps
    // keep the dashes from growing into the gaps.
    pen.setDashPattern({3, 2.5});
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(frame, 3, 3);
}

} // namespace

void paint(QPainter &painter, Kind kind, const QRectF &bounds, const QColor &colour)
{
    const QRectF box = square(bounds);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (kind) {
    case Kind::document: paintDocument(painter, box, colour, false); break;
    case Kind::bookmarkedDocument: paintDocument(painter, box, colour, true); break;
    case Kind::pluginBuffer: paintPuzzle(painter, box, colour); break;
    case Kind::cross: paintCross(painter, box, colour); break;
    case Kind::dirtyDot: paintDot(painter, box, colour); break;
    case Kind::plus: paintPlus(painter, box, colour); break;
    case Kind::dashedRectangle: paintDashedRectangle(painter, box, colour); break;
    }
    painter.restore();
}

} // namespace TabGlyph
