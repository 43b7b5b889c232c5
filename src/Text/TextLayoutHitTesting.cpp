/*
 * Answers geometry questions about the text: which rows meet a rectangle or range, where a caret
 * or character sits, and which offset lies under a point. Queries that need laid-out rows open an
 * `Operation`, find a row by offset, height or number, and measure inside its `QTextLine`.
 * Operations nest, so one query may call another and pending signals still wait for the outermost
 * to end. The last two functions read only the row map, so on wrapped text their answers can rest
 * on estimated row counts.
 */
#include "Text/TextLayoutPrivate.h"

#include <algorithm>
#include <cmath>

void TextLayout::ensureLayout(const QRectF &rect) const
{
    // The walk itself does the layout; the visitor returns true so that it does not stop early.
    enumerateLineFragments(rect, [](const LineFragment &) { return true; });
}

TextLayout::LineFragment TextLayout::lineFragmentForOffset(qsizetype offset) const
{
    Impl::Operation operation(d.get());
    // The fragment is copied out before `operation` ends, so the caller holds no pointer to a
    // piece.
    return d->rowForOffset(offset).fragment;
}

TextLayout::LineFragment TextLayout::lineFragmentAt(qreal y) const
{
    Impl::Operation operation(d.get());
    return d->rowAtY(y).fragment;
}

void TextLayout::enumerateLineFragments(const QRectF &rect,
                                        const std::function<bool(const LineFragment &)> &visitor) const
{
    Impl::Operation operation(d.get());
    d->visitRect(rect, [&](Impl::Row &row) { return visitor(row.fragment); });
}

void TextLayout::enumerateLineFragments(TextRange range,
                                        const std::function<bool(const LineFragment &)> &visitor) const
{
    range = range.clampedTo(d->storage->length());
    Impl::Operation operation(d.get());
    const Impl::Row first = d->rowForOffset(range.location);
    bool visited = false;
    d->visitRows(first.row, [&](Impl::Row &row) {
        // The first row is passed on whatever the range, so an empty range still yields the row
        // that holds it: for location 5 and length 0, a row starting at 5 would otherwise stop the
        // walk at once.
        if (visited && row.fragment.range.location >= range.end())
            return false;
        visited = true;
        return visitor(row.fragment);
    });
}

TextRange TextLayout::characterRangeForRect(const QRectF &rect) const
{
    Impl::Operation operation(d.get());
    // Stays -1 until a row is visited, which tells an empty result from a range starting at 0.
    qsizetype start = -1;
    qsizetype end = 0;
    qsizetype firstRow = 0;
    // Unwrapped, every piece of text is one row whether laid out or not, so the last row is
    // found by its number without laying out the rows between (asked on every caret move).
    const bool rowsAreExact = !d->wraps;
    d->visitRect(rect, [&](Impl::Row &row) {
        if (start < 0) {
            start = row.fragment.range.location;
            firstRow = row.row;
        }
        end = row.fragment.range.end();
        return !rowsAreExact;
    });
    // The bottom edge is exclusive: with rows 16 high, a bottom of 48 gives row 2, and 49 gives
    // row 3.
    const qsizetype lastRow = qsizetype(std::ceil(rect.bottom() / d->lineHeight)) - 1;
    if (start >= 0 && rowsAreExact && lastRow > firstRow)
        d->visitRows(lastRow, [&](Impl::Row &row) {
            end = row.fragment.range.end();
            return false;
        });
    return start < 0 ? TextRange{} : TextRange::fromBounds(start, end);
}

QRectF TextLayout::caretRect(qsizetype offset) const
{
    Impl::Operation operation(d.get());
    const Impl::Row row = d->rowForOffset(offset);
    return QRectF(d->xFor(row, offset), row.fragment.rect.top(), 0, d->lineHeight);
}

QRectF TextLayout::characterRect(qsizetype offset) const
{
    Impl::Operation operation(d.get());
    offset = std::clamp<qsizetype>(offset, 0, d->storage->length());
    const Impl::Row row = d->rowForOffset(offset);
    return d->characterRectIn(row, offset, [&](int position) { return row.line.cursorToX(position); });
}

QRectF TextLayout::boundingRect(TextRange range) const
{
    range = range.clampedTo(d->storage->length());
    // An empty range has no characters to unite, so it gives the zero-width caret rectangle.
    if (range.isEmpty())
        return caretRect(range.location);
    Impl::Operation operation(d.get());
    QRectF bounds;
    const Impl::Row first = d->rowForOffset(range.location);
    d->visitRows(first.row, [&](Impl::Row &row) {
        if (row.fragment.range.location >= range.end())
            return false;
        // Clips the range to this row: 10 to 30 over rows 0 to 20 and 20 to 40 measures 10 to 20,
        // then 20 to 30.
        const qsizetype from = std::max(range.location, row.fragment.range.location);
        const qsizetype to = std::min(range.end(), row.fragment.range.end());
        if (from < to) {
            const auto [x0, x1] = d->extent(row, from, to, 0);
            bounds |= QRectF(x0, row.fragment.rect.top(), std::max<qreal>(x1 - x0, 0), d->lineHeight);
        }
        return true;
    });
    return bounds;
}

qsizetype TextLayout::offsetForPoint(const QPointF &point) const
{
    Impl::Operation operation(d.get());
    const Impl::Row row = d->rowAtY(point.y());
    const Impl::Piece &piece = *row.piece;
    int position = row.line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    const int lineStart = row.line.textStart();
    const int lineEnd = lineStart + row.line.textLength();
    // Beyond the end of a row that continues below, the caret stays on this row.
    if (!row.lastInParagraph && position >= lineEnd && position > lineStart)
        position = piece.layout->previousCursorPosition(lineEnd);
    // A point inside composed text maps to the offset where that text is inserted.
    return row.pieceStart + piece.fromLayout(position);
}

qsizetype TextLayout::characterIndexForPoint(const QPointF &point, qreal *fraction) const
{
    Impl::Operation operation(d.get());
    const Impl::Row row = d->rowAtY(point.y());
    const Impl::Piece &piece = *row.piece;
    const int position = row.line.xToCursor(point.x(), QTextLine::CursorOnCharacter);
    qsizetype offset = row.pieceStart + piece.fromLayout(position);
    const TextRange range = row.fragment.range;
    // Past the row's end, the last unit of the row is taken: a range of 10 to 15 gives 14. An
    // empty row has no such unit and gives its own location.
    if (offset >= range.end())
        offset = range.isEmpty() ? range.location : range.end() - 1;
    if (fraction) {
        // This opens a nested operation, which cannot trigger `finish` while the outer one is
        // alive. A character without width gives fraction 0, avoiding a division by zero.
        const QRectF glyph = characterRect(offset);
        *fraction = glyph.width() > 0 ? std::clamp<qreal>((point.x() - glyph.left()) / glyph.width(), 0, 1) : 0;
    }
    return offset;
}

QRectF TextLayout::extraLineFragmentRect() const
{
    // The extra row exists only when the text ends in a newline, as the empty line after it.
    if (d->lineCount < 2 || d->storage->length() == 0 || d->storage->characterAt(d->storage->length() - 1) != u'\n')
        return {};
    const qreal top = qreal(d->rows.totalRows() - 1) * d->lineHeight;
    return QRectF(0, top, d->usedWidth(), d->lineHeight);
}

QRectF TextLayout::paragraphsRect(qsizetype first, qsizetype last) const
{
    const qsizetype count = d->rows.paragraphCount();
    first = std::clamp<qsizetype>(first, 0, count - 1);
    last = std::clamp<qsizetype>(last, first, count - 1);
    const qsizetype top = d->rows.rowOf(first);
    // `bottom` is the row just past the last paragraph. One paragraph of 3 rows starting at row 4
    // gives 4 and 7, so at a line height of 16 the rectangle starts at 64 and is 48 high.
    const qsizetype bottom = last == first ? top + d->rows.rows(first) : d->rows.rowOf(last + 1);
    return QRectF(0, qreal(top) * d->lineHeight, d->usedWidth(), qreal(bottom - top) * d->lineHeight);
}
