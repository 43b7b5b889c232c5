#include "Text/TextLayoutPrivate.h"

#include <QtNumeric>

#include <algorithm>
#include <cmath>

// Cursor positions of a whole line.
//
// `QTextLine::cursorToX` walks its line from the start (items, their order, advances) on every
// call, so marking many characters of a row costs a walk per mark. In the usual case, a font
// whose printable ASCII glyphs all have one advance, a stretch of such characters stands at
// equal steps: measuring its two ends gives every position between them. A stretch whose
// ends are not whole steps apart (kerning, a fall-back glyph) is measured one position at a
// time, as is everything else. What a line measured stays with its layout.

namespace {

bool isPrintableAscii(QChar c)
{
    return c.unicode() >= 0x20 && c.unicode() < 0x7F;
}

// Characters that could make left-to-right text run the other way.
bool reordersText(QChar c)
{
    if (c.unicode() < 0x0590)
        return false;
    switch (c.direction()) {
    case QChar::DirR:
    case QChar::DirAL:
    case QChar::DirAN:
    case QChar::DirLRE:
    case QChar::DirLRO:
    case QChar::DirRLE:
    case QChar::DirRLO:
    case QChar::DirPDF:
    case QChar::DirLRI:
    case QChar::DirRLI:
    case QChar::DirFSI:
    case QChar::DirPDI:
        return true;
    default:
        return false;
    }
}

} // namespace

// The one advance of every printable ASCII glyph in the font, or 0 when they differ.
qreal TextLayout::Impl::asciiStep()
{
    if (!asciiAdvance) {
        QString ascii;
        for (char16_t c = 0x20; c < 0x7F; ++c)
            ascii.append(QChar(c));
        QTextLayout layout(ascii, font);
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        option.setTextDirection(Qt::LeftToRight);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(unboundedLineWidth);
        layout.endLayout();
        const qreal origin = line.cursorToX(0);
        const qreal step = line.cursorToX(1) - origin;
        bool uniform = step > 0;
        for (int i = 2; uniform && i <= ascii.size(); ++i)
            uniform = line.cursorToX(i) - origin == step * i;
        asciiAdvance = uniform ? step : 0;
    }
    return *asciiAdvance;
}

// Whether the piece's lines may be measured by steps: its own text only (no composed text),
// in the layout's font throughout, and nothing in it that could reorder it.
bool TextLayout::Impl::measuresBySteps(Piece &piece)
{
    if (piece.steps == Piece::Steps::unknown) {
        const QString text = piece.layout->text();
        const bool plain = piece.preeditAt < 0 && !piece.hasFontRuns
                           && std::none_of(text.begin(), text.end(), reordersText);
        piece.steps = plain ? Piece::Steps::allowed : Piece::Steps::refused;
    }
    return piece.steps == Piece::Steps::allowed;
}

// Fills in `xs` (an entry per cursor position of `line`, NaN where unknown) over each
// stretch of printable ASCII whose measured ends lie whole steps of `step` apart. The
// layout sums fixed-point advances, so where every advance is `step` the sums agree exactly.
void TextLayout::Impl::fillStretches(const QTextLine &line, const QString &text, qreal step,
                                     std::vector<qreal> &xs)
{
    const int start = line.textStart();
    const int length = line.textLength();
    auto measured = [&](int i) {
        qreal &x = xs[size_t(i)];
        if (std::isnan(x))
            x = line.cursorToX(start + i);
        return x;
    };
    for (int from = 0; from < length;) {
        if (!isPrintableAscii(text[start + from])) {
            ++from;
            continue;
        }
        int to = from + 1;
        while (to < length && isPrintableAscii(text[start + to]))
            ++to;
        if (to - from >= 2) {
            const qreal x0 = measured(from);
            if (measured(to) - x0 == step * (to - from)) {
                for (int i = from + 1; i < to; ++i)
                    xs[size_t(i)] = x0 + step * (i - from);
            }
        }
        from = to;
    }
}

// What `row.line.cursorToX(position)` answers, from the line's table where it can.
qreal TextLayout::Impl::cursorX(const Row &row, int position)
{
    const int index = position - row.line.textStart();
    if (index < 0 || index > row.line.textLength())
        return row.line.cursorToX(position);
    Piece &piece = *row.piece;
    const size_t number = size_t(row.line.lineNumber());
    if (piece.lineXs.size() <= number)
        piece.lineXs.resize(size_t(piece.layout->lineCount()));
    std::vector<qreal> &xs = piece.lineXs[number];
    if (xs.empty()) {
        xs.assign(size_t(row.line.textLength()) + 1, qQNaN());
        if (measuresBySteps(piece) && asciiStep() > 0)
            fillStretches(row.line, piece.layout->text(), asciiStep(), xs);
    }
    qreal &x = xs[size_t(index)];
    if (std::isnan(x))
        x = row.line.cursorToX(position);
    return x;
}

void TextLayout::enumerateCharacterRects(
    TextRange range, const std::function<bool(QChar c)> &wanted,
    const std::function<void(qsizetype offset, QChar c, const QRectF &rect)> &visitor) const
{
    const TextRange clamped = range.clampedTo(d->storage->length());
    const qsizetype start = clamped.location;
    const qsizetype end = clamped.end();
    if (start == end)
        return;
    Impl::Operation operation(d.get());
    d->visitRows(d->rowForOffset(start).row, [&](Impl::Row &row) {
        auto cursorToX = [&](int position) { return d->cursorX(row, position); };
        const qsizetype from = std::max(start, row.fragment.range.location);
        const qsizetype to = std::min(end, row.fragment.range.end());
        d->storage->enumerateChunks(TextRange::fromBounds(from, std::max(from, to)),
                                    [&](QStringView chunk, qsizetype chunkStart) {
                                        for (qsizetype i = 0; i < chunk.size(); ++i) {
                                            if (wanted(chunk[i]))
                                                visitor(chunkStart + i, chunk[i],
                                                        d->characterRectIn(row, chunkStart + i, cursorToX));
                                        }
                                        return true;
                                    });
        return row.fragment.range.end() < end;
    });
}
