/*
 * Lays out one piece of a paragraph on demand and corrects the row map with the number of rows it
 * really takes. A piece that already has a layout only has its last use renewed. Otherwise its
 * text and attributes are read from the storage, turned into formats and broken into lines, and
 * the result is kept in the piece. Moved rows, changed rows and a new extent are only noted here,
 * to be signalled when the outermost operation ends.
 */
#include "Text/TextLayoutPrivate.h"

#include "Text/TextAttributes.h"

#include <algorithm>

// The format of text in `color`. A theme has a handful of colours and a piece a run for
// every token, so each colour's format is made once: the layout's format table hashes a
// format once per shared copy rather than once per run.
const QTextCharFormat &TextLayout::Impl::colourFormat(const QColor &color)
{
    for (const auto &[known, format] : colourFormats) {
        if (known == color)
            return format;
    }
    // Emptying the table at 64 entries keeps the linear search short. Clearing or growing it
    // invalidates references returned earlier, so a caller must copy the format before asking for
    // another.
    if (colourFormats.size() >= 64)
        colourFormats.clear();
    QTextCharFormat format;
    format.setForeground(color);
    return colourFormats.emplace_back(color, format).second;
}

void TextLayout::Impl::layoutPiece(qsizetype index, const Span &span, Paragraph &paragraph, size_t pieceIndex)
{
    Piece &piece = paragraph.pieces[pieceIndex];
    // Renewed even when the layout exists, so a higher value means a more recent use.
    piece.lastUse = ++clock;
    if (piece.layout)
        return;
    const qsizetype pieceStart = span.start + piece.start;
    const TextRange range{pieceStart, piece.length};
    const QString text = storage->substring(range).value_or(QString());

    // Reset first, because `toLayout` and `fromLayout` depend on these values.
    piece.preeditAt = -1;
    piece.preeditLength = 0;
    const bool lastPiece = pieceIndex + 1 == paragraph.pieces.size();
    // Composed text on the boundary of two pieces belongs to the later one, so it is shown once.
    // Only the last piece also accepts its own end: with pieces 0 to 512 and 512 to 900, both 512
    // and 900 go to the second.
    if (!preeditText.isEmpty() && preeditOffset >= pieceStart
        && (preeditOffset < pieceStart + piece.length || (lastPiece && preeditOffset == pieceStart + piece.length))) {
        piece.preeditAt = int(preeditOffset - pieceStart);
        piece.preeditLength = int(preeditText.size());
    }

    auto layout = std::make_unique<QTextLayout>(text, font);
    QTextOption option;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    option.setTabStopDistance(tabInterval);
    layout->setTextOption(option);
    layout->setCacheEnabled(true);
    if (piece.preeditAt >= 0)
        layout->setPreeditArea(piece.preeditAt, preeditText);

    QList<QTextLayout::FormatRange> formats;
    piece.backgrounds.clear();
    piece.hasFontRuns = false;
    storage->enumerateAttributeRuns(range, [&](TextRange run, const TextAttributes &attributes) {
        QTextCharFormat format;
        bool formatted = false;
        const auto foreground = attributes.constFind(TextAttributeKey::foregroundColor);
        if (foreground != attributes.constEnd()) {
            const QColor color = foreground->value<QColor>();
            if (color.isValid()) {
                format = colourFormat(color);
                formatted = true;
            }
        }
        const auto runFont = attributes.constFind(TextAttributeKey::font);
        if (runFont != attributes.constEnd()) {
            const QFont value = runFont->value<QFont>();
            // A run in the layout's own font needs no format. Setting another font changes only
            // this copy, not the shared colour format.
            if (value != font) {
                format.setFont(value);
                formatted = true;
                piece.hasFontRuns = true;
            }
        }
        const auto background = attributes.constFind(TextAttributeKey::backgroundColor);
        if (background != attributes.constEnd()) {
            const QColor color = background->value<QColor>();
            // Kept beside the layout in storage units from the piece's start, so these ranges do
            // not count composed text.
            if (color.isValid())
                piece.backgrounds.emplace_back(TextRange{run.location - pieceStart, run.length}, color);
        }
        if (formatted) {
            // Formats use positions that include composed text. With 2 units composed at 3, a run
            // 0 to 3 becomes 0 to 5 and a run 3 to 6 becomes 5 to 8, so composed text takes the
            // format of the text before it.
            const int from = piece.toLayout(run.location - pieceStart);
            const int to = piece.toLayout(run.end() - pieceStart);
            formats.append(QTextLayout::FormatRange{from, to - from, format});
        }
        return true;
    });
    if (piece.preeditAt >= 0) {
        QTextCharFormat underline;
        underline.setFontUnderline(true);
        formats.append(QTextLayout::FormatRange{piece.preeditAt, piece.preeditLength, underline});
    }
    if (!formats.isEmpty())
        layout->setFormats(formats);

    const qreal width = wraps ? std::max(containerWidth, spaceWidth) : unboundedLineWidth;
    int laidRows = 0;
    qreal widest = 0;
    layout->beginLayout();
    for (;;) {
        QTextLine line = layout->createLine();
        if (!line.isValid())
            break;
        line.setLineWidth(width);
        // Rows are spaced by the common line height, whatever fonts they contain; at height 16,
        // the third is placed at 32 plus the shift.
        line.setPosition(QPointF(0, laidRows * lineHeight + baselineShift));
        widest = std::max(widest, line.naturalTextWidth());
        ++laidRows;
    }
    layout->endLayout();
    // Must be stored before `reportEditedRows`, which reads the line starts from it.
    piece.layout = std::move(layout);
    ++cachedPieces;
    cachedCharacters += piece.length;

    laidRows = std::max(laidRows, 1);
    if (piece.edited)
        reportEditedRows(index, paragraph, pieceIndex, laidRows);
    // The map holds one count per paragraph, so all its pieces are summed again: if the first of
    // two pieces with 5 and 4 rows turns out to have 7, the paragraph goes from 9 to 11.
    if (laidRows != piece.rows) {
        piece.rows = laidRows;
        rows.setRows(index, rowsOf(paragraph));
        noteRowsMoved(rows.rowOf(index));
        pendingExtent = true;
    }
    if (!wraps && widest > widestLaidOut) {
        widestLaidOut = widest;
        pendingExtent = true;
    }
}

// After an edited piece is laid out again: the rows whose text or extent differ from
// before, and those that hold the edit.
void TextLayout::Impl::reportEditedRows(qsizetype index, Paragraph &paragraph, size_t pieceIndex, int laidRows)
{
    Piece &piece = paragraph.pieces[pieceIndex];
    const qsizetype pieceRow = rows.rowOf(index) + rowsBefore(paragraph, pieceIndex);
    // All rows count as changed unless the comparison below can narrow them, which needs the same
    // number of rows as before.
    int first = 0;
    int last = laidRows - 1;
    if (qsizetype(piece.previousStarts.size()) == laidRows) {
        std::vector<qsizetype> starts;
        starts.reserve(size_t(laidRows) + 1);
        for (int i = 0; i < laidRows; ++i)
            starts.push_back(piece.fromLayout(piece.layout->lineAt(i).textStart()));
        // The piece's end closes both lists, so the last row can also be compared by its start and
        // end.
        starts.push_back(piece.length);
        std::vector<qsizetype> &before = piece.previousStarts;
        before.push_back(piece.length);
        auto changed = [&](int row) {
            // Both tests against the edit are inclusive, so an edit at a boundary marks the rows
            // on either side: with starts 0, 40 and 80, an edit from 40 to 41 marks rows 0 and 1.
            // A previous start of -1 matches no real start.
            return starts[size_t(row)] != before[size_t(row)] || starts[size_t(row) + 1] != before[size_t(row) + 1]
                   || (starts[size_t(row)] <= piece.editTo && starts[size_t(row) + 1] >= piece.editFrom);
        };
        // Trims unchanged rows from both ends only; an unchanged row between two changed ones is
        // still reported. If none changed, `first` passes `last` and nothing is noted.
        while (first < laidRows && !changed(first))
            ++first;
        while (last >= first && !changed(last))
            --last;
    }
    if (first <= last)
        noteRowsChanged(pieceRow + first, pieceRow + last);
    piece.edited = false;
    piece.previousStarts.clear();
}
