/*
 * Keeps the layout's settings and decides how much has to be laid out again when one changes.
 * Setters that affect rows open an Impl::Operation, update the fields and then rebuild or lay out
 * again. What moved or changed is noted in pending fields, which finish() turns into signals.
 * Temporary backgrounds and the text colour leave the rows alone, and preedit text is kept beside
 * the storage, not in it.
 */
#include "Text/TextLayout.h"

#include "Text/TextAttributes.h"
#include "Text/TextLayoutPrivate.h"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

// The layout's other parts live in files named for what they hold: TextLayoutCache,
// TextLayoutParagraphs (row estimates), TextLayoutPieceCutting, TextLayoutPieceLayout,
// TextLayoutRows, TextLayoutCursorPositions, TextLayoutEditing (following the storage),
// TextLayoutHitTesting and TextLayoutDrawing.

void TextLayout::Impl::noteRowsMoved(qsizetype row)
{
    // Only the lowest row is kept, with -1 for none: notes of 12, 5 and 9 leave 5.
    pendingMovedRow = pendingMovedRow < 0 ? row : std::min(pendingMovedRow, row);
}

void TextLayout::Impl::noteRowsChanged(qsizetype first, qsizetype last)
{
    // Notes merge into one span that also covers the rows between them: 3 to 4 and then 10 to 12
    // becomes 3 to 12.
    pendingChangedFirst = pendingChangedFirst < 0 ? first : std::min(pendingChangedFirst, first);
    pendingChangedLast = std::max(pendingChangedLast, last);
}

void TextLayout::Impl::finish()
{
    evictIfNeeded();
    ++depth; // receivers may call back; those calls must not flush again mid-way
    // Notes are taken and reset before their signal goes out, so what a receiver causes lands in
    // empty fields instead of being wiped afterwards.
    const qsizetype changedFirst = std::exchange(pendingChangedFirst, -1);
    const qsizetype changedLast = std::exchange(pendingChangedLast, -1);
    if (changedFirst >= 0)
        Q_EMIT q->rowsChanged(changedFirst, changedLast);
    // Read only after rowsChanged, so moves, extent changes and edits noted by its receivers still
    // go out in this round. The local list of edits stays undisturbed if a receiver edits during
    // the loop.
    const qsizetype moved = std::exchange(pendingMovedRow, -1);
    const bool extent = std::exchange(pendingExtent, false);
    const std::vector<TextEditInfo> edits = std::exchange(pendingEdits, {});
    if (moved >= 0)
        Q_EMIT q->rowsMoved(moved);
    if (extent)
        Q_EMIT q->extentChanged();
    for (const TextEditInfo &info : edits)
        Q_EMIT q->textEdited(info);
    --depth;
    // Receivers may have left new notes. Another round sends them, started only at the outermost
    // level, until a round leaves nothing pending.
    if (depth == 0 && (pendingMovedRow >= 0 || pendingChangedFirst >= 0 || pendingExtent || !pendingEdits.empty()))
        finish();
}

void TextLayout::Impl::fontChanged()
{
    const QFontMetricsF metrics(font);
    lineHeight = TextLayout::defaultLineHeight(font);
    // Half of the space left over in the row, rounded down: a row of 18 and a font height of 15
    // give 1.
    baselineShift = std::floor((lineHeight - metrics.height()) / 2);
    spaceWidth = metrics.horizontalAdvance(QLatin1Char(' '));
    averageWidth = std::max<qreal>(metrics.averageCharWidth(), 1);
    if (!tabIntervalSet)
        tabInterval = spaceWidth * 4;
    asciiAdvance.reset();
}

TextLayout::TextLayout(TextStorage *storage, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(this, storage))
{
    d->font = QFont();
    d->fontChanged();
    {
        Impl::Operation operation(d.get());
        d->rebuildAll();
        // The first build is no change to announce, so its notes are cleared while the operation
        // is still open.
        d->pendingMovedRow = -1;
        d->pendingExtent = false;
    }
    connect(storage, &TextStorage::didProcessEditing, this,
            [this](const TextEditInfo &info) { d->storageEdited(info); });
}

TextLayout::~TextLayout() = default;

TextStorage *TextLayout::storage() const
{
    return d->storage;
}

void TextLayout::setFont(const QFont &font)
{
    if (font == d->font)
        return;
    Impl::Operation operation(d.get());
    d->font = font;
    d->fontChanged();
    d->relayoutAll();
}

QFont TextLayout::font() const
{
    return d->font;
}

qreal TextLayout::defaultLineHeight(const QFont &font)
{
    return std::ceil(QFontMetricsF(font).lineSpacing());
}

qreal TextLayout::lineHeight() const
{
    return d->lineHeight;
}

qreal TextLayout::spaceWidth() const
{
    return d->spaceWidth;
}

void TextLayout::setTabInterval(qreal points)
{
    // Set ahead of the check, so that asking for the interval already in use still keeps a later
    // font change from replacing it.
    d->tabIntervalSet = true;
    if (points <= 0 || qFuzzyCompare(points, d->tabInterval))
        return;
    Impl::Operation operation(d.get());
    d->tabInterval = points;
    d->relayoutAll();
}

qreal TextLayout::tabInterval() const
{
    return d->tabInterval;
}

void TextLayout::setTextColor(const QColor &color)
{
    // Colour changes no measurement, so nothing is laid out; no signal is sent either, and
    // repainting is up to the caller.
    d->textColor = color;
}

QColor TextLayout::textColor() const
{
    return d->textColor;
}

void TextLayout::setWrapsLines(bool wraps)
{
    if (wraps == d->wraps)
        return;
    Impl::Operation operation(d.get());
    d->wraps = wraps;
    d->rebuildAll();
}

bool TextLayout::wrapsLines() const
{
    return d->wraps;
}

void TextLayout::setContainerWidth(qreal width)
{
    width = std::max<qreal>(width, 0);
    // qFuzzyCompare() is unreliable when one side is 0, a width the clamp above allows, hence the
    // 1 added to both.
    if (qFuzzyCompare(width + 1, d->containerWidth + 1))
        return;
    Impl::Operation operation(d.get());
    d->containerWidth = width;
    if (d->wraps)
        d->rebuildAll();
}

qreal TextLayout::containerWidth() const
{
    return d->containerWidth;
}

qsizetype TextLayout::rowCount() const
{
    return d->rows.totalRows();
}

QSizeF TextLayout::usedSize() const
{
    return QSizeF(d->usedWidth(), qreal(d->rows.totalRows()) * d->lineHeight);
}

void TextLayout::addTemporaryAttribute(const QString &key, const QVariant &value, TextRange range)
{
    if (key != TextAttributeKey::backgroundColor || !range.fitsIn(d->storage->length()))
        return;
    d->temporaryBackgrounds.add(range, value.value<QColor>());
    Q_EMIT needsDisplay(range);
}

void TextLayout::removeTemporaryAttribute(const QString &key, TextRange range)
{
    if (key != TextAttributeKey::backgroundColor || d->temporaryBackgrounds.isEmpty())
        return;
    d->temporaryBackgrounds.remove(range);
    Q_EMIT needsDisplay(range);
}

QVariant TextLayout::temporaryAttribute(const QString &key, qsizetype offset, TextRange *effectiveRange) const
{
    if (key != TextAttributeKey::backgroundColor) {
        // Other keys are not kept here, so the answer covers no text: a caller stepping by these
        // ranges gets no further from it.
        if (effectiveRange)
            *effectiveRange = TextRange{offset, 0};
        return {};
    }
    const QColor color = d->temporaryBackgrounds.colorAt(offset, effectiveRange);
    return color.isValid() ? QVariant(color) : QVariant();
}

void TextLayout::setPreedit(qsizetype offset, const QString &text)
{
    if (text.isEmpty() && d->preeditText.isEmpty())
        return;
    Impl::Operation operation(d.get());
    const qsizetype oldOffset = d->preeditOffset;
    d->dropPieceAt(oldOffset);
    d->preeditOffset = text.isEmpty() ? -1 : std::clamp<qsizetype>(offset, 0, d->storage->length());
    d->preeditText = text;
    d->dropPieceAt(d->preeditOffset);
    // When the preedit ends, the new offset is already -1, so the old place is repainted: ending
    // one at 40 signals 40.
    const qsizetype shown = d->preeditOffset >= 0 ? d->preeditOffset : oldOffset;
    if (shown >= 0)
        Q_EMIT needsDisplay(TextRange{shown, 0});
}

qsizetype TextLayout::preeditOffset() const
{
    return d->preeditOffset;
}

QString TextLayout::preeditText() const
{
    return d->preeditText;
}

QRectF TextLayout::preeditCaretRect(int cursor) const
{
    if (d->preeditOffset < 0)
        return {};
    Impl::Operation operation(d.get());
    const Impl::Located where = d->locate(d->preeditOffset);
    const Impl::Piece &piece = where.entry->pieces[where.pieceIndex];
    if (piece.preeditAt < 0)
        return caretRect(d->preeditOffset);
    // The cursor counts from the start of the preedit and is held inside it: with preeditAt 12 and
    // a length of 3, a cursor of 5 gives 15.
    const int position = piece.preeditAt + std::clamp(cursor, 0, piece.preeditLength);
    const Impl::Row row = d->rowForLayoutPosition(where, position);
    return QRectF(row.line.cursorToX(position), row.fragment.rect.top(), 0, d->lineHeight);
}
