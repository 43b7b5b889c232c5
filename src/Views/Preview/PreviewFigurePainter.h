#pragma once

#include "Core/Preview/PreviewFigure.h"
#include "Core/Preview/PreviewStyle.h"

#include <QBrush>
#include <QFont>
#include <QFontMetricsF>
#include <QList>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <map>
#include <optional>
#include <tuple>
#include <utility>

class QPainter;

// The one drawing of a figure. The shapes are turned into paths, pens and placed text once per
// figure and style, so that painting (often, at any zoom, of any exposed part) only strokes and
// fills what is already made and skips what lies outside the exposed rectangle.
class PreviewFigurePainter {
public:
    PreviewFigurePainter() = default;
    PreviewFigurePainter(const PreviewFigure &figure, const PreviewStyle &style);

    // Paints in figure coordinates (the caller scales the painter) every shape that meets
    // `exposed`, also in figure coordinates.
    void paint(QPainter &painter, const QRectF &exposed) const;

    // The head of an arrow whose tip is `tip` on a line coming from `from`, for a stroke of
    // `width`: a closed triangle max(3.5 w, 7) long and 0.76 of that wide.
    static QPainterPath arrow(QPointF tip, QPointF from, double width);

    // The dashes of a dashed outline of `width`, in units of the pen's width as QPen takes them:
    // max(3 w, 3) drawn and max(2.5 w, 3) skipped.
    static QList<qreal> dashPattern(double width);

    // The outline pen: round caps and joins, miter limit 10, dashed when asked. Only for widths
    // above 0; an outline of width 0 is not drawn at all.
    static QPen outlinePen(const QColor &colour, double width, bool dashed);

    // The font of a label: monospaced labels bold or regular and never italic; others
    // semibold or regular, italic when asked.
    static QFont labelFont(double size, bool bold, bool italic, bool monospaced);

    // The top-left corner of a text of `size` whose anchor point (by alignment and baseline
    // fractions) lies at `anchor`.
    static QPointF labelOrigin(QPointF anchor, QSizeF size, const struct PreviewFigureLabel &label);

private:
    // Figures repeat a few label styles many times; a font and its metrics are made once each
    // while the shapes are made.
    using LabelFonts = std::map<std::tuple<double, bool, bool, bool>, std::pair<QFont, QFontMetricsF>>;

    struct Item {
        QPainterPath path;
        QRectF bounds;
        std::optional<QBrush> fill;
        std::optional<QPen> outline;
        QList<QPainterPath> heads;
        QBrush headBrush;
        // Labels: the text with its font and colour, and its top-left corner.
        QString text;
        QFont font;
        QColor ink;
        QPointF textOrigin;
        qreal ascent = 0;
    };

    void addBoxOrEllipse(const PreviewShape &shape, const PreviewStyle &style);
    void addLine(const PreviewFigureLine &line, const PreviewStyle &style);
    void addLabel(const PreviewFigureLabel &label, const PreviewStyle &style, LabelFonts &fonts);

    QList<Item> m_items;
};
