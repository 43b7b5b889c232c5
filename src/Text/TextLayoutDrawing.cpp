/*
 * Paints the rows that a rectangle touches, in two separate passes: backgrounds, then glyphs, so a
 * caller has to draw the backgrounds first. Both passes walk the rows with `visitRect` inside an
 * `Operation`. Within a row, each later background layer covers the earlier ones.
 */
#include "Text/TextLayoutPrivate.h"

#include <QPainter>

#include <algorithm>

void TextLayout::drawBackground(QPainter &painter, const QRectF &rect, const QList<Highlight> &highlights) const
{
    QList<Highlight> sorted;
    for (const Highlight &highlight : highlights) {
        if (!highlight.range.isEmpty() && highlight.color.isValid())
            sorted.append(highlight);
    }
    // Where highlights overlap, the one that starts later is painted on top, whatever their order
    // in the list.
    std::sort(sorted.begin(), sorted.end(),
              [](const Highlight &a, const Highlight &b) { return a.range.location < b.range.location; });
    const qreal pastEnd = rect.right();
    Impl::Operation operation(d.get());
    d->visitRect(rect, [&](Impl::Row &row) {
        const QRectF &rowRect = row.fragment.rect;
        const TextRange range = row.fragment.range;
        auto fill = [&](qsizetype from, qsizetype to, const QColor &color, qreal limit) {
            from = std::max(from, range.location);
            to = std::min(to, range.end());
            if (from >= to)
                return;
            const auto [x0, x1] = d->extent(row, from, to, limit);
            painter.fillRect(QRectF(x0, rowRect.top(), x1 - x0, rowRect.height()), color);
        };
        // These runs are relative to the piece, and a piece may span several rows, so `fill` clips
        // each run to the current row.
        for (const auto &[run, color] : row.piece->backgrounds)
            fill(row.pieceStart + run.location, row.pieceStart + run.end(), color, 0);
        d->temporaryBackgrounds.visit(range, [&](TextRange run, const QColor &color) {
            fill(run.location, run.end(), color, 0);
        });
        // Highlights are sorted by start; the ones that reach this row start before its end.
        const auto stop = std::lower_bound(sorted.begin(), sorted.end(), range.end(),
                                           [](const Highlight &h, qsizetype value) { return h.range.location < value; });
        // Starts from the first highlight for every row, because ends are not sorted: an early
        // highlight may be long enough to reach this row.
        for (auto it = sorted.begin(); it != stop; ++it) {
            if (it->range.end() > range.location) {
                // With `contentEnd` at 10, a highlight ending at 10 stops with the text, while one
                // ending at 11 may fill to the right edge of `rect`.
                const bool continues = it->range.end() > row.contentEnd;
                fill(it->range.location, it->range.end(), it->color,
                     it->fillsPastLineEnd && continues ? pastEnd : 0);
            }
        }
        return true;
    });
}

void TextLayout::drawGlyphs(QPainter &painter, const QRectF &rect) const
{
    painter.setPen(d->textColor);
    Impl::Operation operation(d.get());
    d->visitRect(rect, [&](Impl::Row &row) {
        const qreal pieceTop = qreal(row.row - row.line.lineNumber()) * d->lineHeight;
        row.line.draw(&painter, QPointF(0, pieceTop));
        return true;
    });
}
