#include "Text/TextLayoutPrivate.h"

#include <algorithm>
#include <cmath>

qreal TextLayout::Impl::usedWidth() const
{
    if (wraps)
        return containerWidth;
    return std::max(widestLaidOut, qreal(longestParagraph) * averageWidth);
}

TextLayout::Impl::Row TextLayout::Impl::makeRow(qsizetype index, const Span &span, Paragraph &paragraph,
                                               size_t pieceIndex, qsizetype pieceRow, int lineIndex)
{
    Piece &piece = paragraph.pieces[pieceIndex];
    Row row;
    row.paragraph = index;
    row.span = span;
    row.piece = &piece;
    row.pieceIndex = pieceIndex;
    row.pieceStart = span.start + piece.start;
    row.line = piece.layout->lineAt(std::clamp(lineIndex, 0, piece.layout->lineCount() - 1));
    row.row = pieceRow + row.line.lineNumber();
    const int lineStart = row.line.textStart();
    const int lineEnd = lineStart + row.line.textLength();
    const bool lastLine = row.line.lineNumber() == piece.layout->lineCount() - 1;
    row.lastInParagraph = lastLine && pieceIndex + 1 == paragraph.pieces.size();
    const qsizetype start = row.pieceStart + piece.fromLayout(lineStart);
    qsizetype end = row.pieceStart + piece.fromLayout(lineEnd);
    if (lastLine)
        end = row.pieceStart + piece.length;
    row.contentEnd = end;
    if (row.lastInParagraph && span.hasNewline)
        ++end;
    const qreal top = qreal(row.row) * lineHeight;
    row.fragment.rect = QRectF(0, top, std::max(usedWidth(), row.line.naturalTextWidth()), lineHeight);
    row.fragment.usedRect = QRectF(row.line.x(), top, row.line.naturalTextWidth(), lineHeight);
    row.fragment.range = TextRange::fromBounds(start, end);
    return row;
}

// The rows of the pieces before `pieceIndex`. Unwrapped, every piece is one row, and a line of
// tens of thousands of pieces need not be walked.
qsizetype TextLayout::Impl::rowsBefore(const Paragraph &paragraph, size_t pieceIndex) const
{
    if (!wraps)
        return qsizetype(pieceIndex);
    qsizetype total = 0;
    for (size_t k = 0; k < pieceIndex; ++k)
        total += paragraph.pieces[k].rows;
    return total;
}

// The pieces of `paragraph` (whose first row is `pieceRow`) that lie wholly before `target`,
// when they can be counted without a walk; `pieceRow` moves past them.
size_t TextLayout::Impl::skippedPieces(const Paragraph &paragraph, qsizetype &pieceRow, qsizetype target) const
{
    if (wraps || target <= pieceRow)
        return 0;
    const size_t skipped = size_t(std::min<qsizetype>(target - pieceRow, qsizetype(paragraph.pieces.size()) - 1));
    pieceRow += qsizetype(skipped);
    return skipped;
}

// Visits rows from `firstRow` on, laying out each piece as it is reached. Rows before the
// one asked for are skipped on their estimates; laying a piece out changes only the rows
// after it, so the running row number stays true.
void TextLayout::Impl::visitRows(qsizetype firstRow, const std::function<bool(Row &)> &visitor)
{
    qsizetype target = std::clamp<qsizetype>(firstRow, 0, std::max<qsizetype>(rows.totalRows() - 1, 0));
    qsizetype pieceRow = 0;
    qsizetype index = rows.paragraphAtRow(target, &pieceRow);
    for (; index < lineCount; ++index) {
        const Span span = spanOf(index);
        Paragraph &paragraph = paragraphFor(index, span);
        for (size_t k = skippedPieces(paragraph, pieceRow, target); k < paragraph.pieces.size(); ++k) {
            if (pieceRow + paragraph.pieces[k].rows <= target) {
                pieceRow += paragraph.pieces[k].rows;
                continue;
            }
            layoutPiece(index, span, paragraph, k);
            const int pieceRows = paragraph.pieces[k].rows;
            for (qsizetype r = target - pieceRow; r < pieceRows; ++r) {
                Row row = makeRow(index, span, paragraph, k, pieceRow, int(r));
                if (!visitor(row))
                    return;
                ++target;
            }
            pieceRow += pieceRows;
        }
    }
}

// Visits the rows that `rect` touches.
void TextLayout::Impl::visitRect(const QRectF &rect, const std::function<bool(Row &)> &visitor)
{
    if (rect.bottom() < 0)
        return;
    visitRows(qsizetype(std::floor(std::max<qreal>(rect.top(), 0) / lineHeight)), [&](Row &row) {
        const QRectF &bounds = row.fragment.rect;
        if (bounds.top() >= rect.bottom() && bounds.top() > rect.top())
            return false;
        // Below the text the search lands on its last row, which lies above the rectangle.
        if (bounds.bottom() <= rect.top() && bounds.top() < rect.top())
            return true;
        return visitor(row);
    });
}

// The row at `row`, clamped to the text; laying out near the end may shrink the text, so
// the search repeats until it lands.
TextLayout::Impl::Row TextLayout::Impl::rowAt(qsizetype row)
{
    Row found;
    for (int attempt = 0; attempt < 8; ++attempt) {
        bool landed = false;
        visitRows(row, [&](Row &candidate) {
            found = candidate;
            landed = true;
            return false;
        });
        if (landed)
            return found;
        row = rows.totalRows() - 1;
    }
    return found;
}

TextLayout::Impl::Row TextLayout::Impl::rowAtY(qreal y)
{
    return rowAt(qsizetype(std::floor(std::max<qreal>(y, 0) / lineHeight)));
}

TextLayout::Impl::Located TextLayout::Impl::locate(qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, storage->length());
    Located where;
    where.paragraph = std::max<qsizetype>(storage->lineAt(offset), 0);
    where.span = spanOf(where.paragraph);
    where.entry = &paragraphFor(where.paragraph, where.span);
    where.pieceIndex = pieceIndexFor(*where.entry, offset - where.span.start);
    layoutPiece(where.paragraph, where.span, *where.entry, where.pieceIndex);
    where.pieceRow = rows.rowOf(where.paragraph) + rowsBefore(*where.entry, where.pieceIndex);
    return where;
}

TextLayout::Impl::Row TextLayout::Impl::rowForLayoutPosition(const Located &where, int position)
{
    const Piece &piece = where.entry->pieces[where.pieceIndex];
    QTextLine line = piece.layout->lineForTextPosition(position);
    const int lineIndex = line.isValid() ? line.lineNumber() : piece.layout->lineCount() - 1;
    return makeRow(where.paragraph, where.span, *where.entry, where.pieceIndex, where.pieceRow, lineIndex);
}

TextLayout::Impl::Row TextLayout::Impl::rowForOffset(qsizetype offset)
{
    offset = std::clamp<qsizetype>(offset, 0, storage->length());
    const Located where = locate(offset);
    const Piece &piece = where.entry->pieces[where.pieceIndex];
    const qsizetype inPiece = std::clamp<qsizetype>(offset - where.span.start - piece.start, 0, piece.length);
    return rowForLayoutPosition(where, piece.toLayout(inPiece));
}

qreal TextLayout::Impl::xFor(const Row &row, qsizetype offset) const
{
    const Piece &piece = *row.piece;
    const qsizetype inPiece = std::clamp<qsizetype>(offset - row.pieceStart, 0, piece.length);
    const int lineStart = row.line.textStart();
    const int position = std::clamp(piece.toLayout(inPiece), lineStart, lineStart + row.line.textLength());
    return row.line.cursorToX(position);
}

qreal TextLayout::Impl::lineEndX(const Row &row) const
{
    return row.line.cursorToX(row.line.textStart() + row.line.textLength());
}

// The horizontal extent of the part of `row` from `from` to `to`; a range that reaches the
// end of the row is drawn on to `pastEnd` when that lies further right.
std::pair<qreal, qreal> TextLayout::Impl::extent(const Row &row, qsizetype from, qsizetype to, qreal pastEnd) const
{
    const qreal x0 = from >= row.contentEnd ? lineEndX(row) : xFor(row, from);
    qreal x1;
    if (to >= row.contentEnd) {
        x1 = lineEndX(row);
        if (to > row.contentEnd)
            x1 += spaceWidth;
        x1 = std::max(x1, pastEnd);
    } else {
        x1 = xFor(row, to);
    }
    return {std::min(x0, x1), std::max(x0, x1)};
}
