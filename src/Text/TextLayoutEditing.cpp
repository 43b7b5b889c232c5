/*
 * Brings the layout up to date after the storage has changed: the storage already holds the new
 * text while the paragraphs and rows still describe the old. A change of characters moves the
 * temporary backgrounds and the composed text, then takes the narrowest path that fits: pieces of
 * a long paragraph, one known short line, or all touched lines anew. A change of attributes only
 * drops layouts and leaves the row counts alone. The edit itself is queued once the layout has
 * followed it.
 */
#include "Text/TextLayoutPrivate.h"

#include <algorithm>
#include <iterator>
#include <vector>

// Notes that `oldLength` units at `from` (relative to the piece) became `newLength` units,
// remembering where its rows began if it was laid out.
void TextLayout::Impl::markEdited(Piece &piece, qsizetype from, qsizetype oldLength, qsizetype newLength)
{
    // Has to run before `dropLayout`, as it reads the row starts from the layout. They are stored
    // in positions after the edit, with -1 for a row that began inside the replaced text. With
    // rows at 0, 80 and 160, replacing 10 units at 75 by 4 stores 0, -1 and 154. A piece that was
    // not laid out gets an empty list.
    piece.previousStarts.clear();
    if (piece.layout) {
        const qsizetype delta = newLength - oldLength;
        for (int i = 0; i < piece.layout->lineCount(); ++i) {
            const qsizetype start = piece.fromLayout(piece.layout->lineAt(i).textStart());
            piece.previousStarts.push_back(start <= from ? start : start >= from + oldLength ? start + delta : -1);
        }
    }
    piece.edited = true;
    piece.editFrom = from;
    piece.editTo = from + newLength;
}

void TextLayout::Impl::charactersEdited(const TextEditInfo &info)
{
    const qsizetype newCount = storage->lineCount();
    const qsizetype lineDelta = newCount - lineCount;
    const qsizetype location = info.editedRange.location;
    const qsizetype newLength = info.editedRange.length;
    const qsizetype oldLength = newLength - info.changeInLength;
    const qsizetype first = std::max<qsizetype>(storage->lineAt(location), 0);
    const qsizetype lastNew = std::max<qsizetype>(storage->lineAt(info.editedRange.end()), first);
    const qsizetype lastOld = lastNew - lineDelta;

    temporaryBackgrounds.applyEdit(location, oldLength, newLength);
    // Composed text behind the edit moves with its surroundings, and from inside the replaced text
    // it goes to the end of the new text. At or before `location` it stays.
    if (preeditOffset > location + oldLength)
        preeditOffset += info.changeInLength;
    else if (preeditOffset > location)
        preeditOffset = location + newLength;

    if (lineDelta == 0 && first == lastNew) {
        auto it = paragraphs.find(first);
        if (it != paragraphs.end() && it->second.isLong) {
            const Span span = spanOf(first);
            // A long paragraph cut down to the limit or below falls through and is set up again as
            // a short one.
            if (span.length > longParagraphLength) {
                editLongParagraph(first, span, it->second, location - span.start, oldLength, newLength);
                return;
            }
        }
    }

    const qsizetype rowsBefore = rows.totalRows();
    const qsizetype longestBefore = longestParagraph;
    const int firstRowsBefore = rows.rows(first);
    const auto firstEntry = paragraphs.find(first);
    const bool firstWasLong = firstEntry != paragraphs.end() && firstEntry->second.isLong;
    if (lineDelta == 0 && first == lastNew && firstEntry != paragraphs.end() && !firstWasLong) {
        // Typing in a line that is laid out: it keeps its rows until laid out again.
        const Span span = spanOf(first);
        if (span.length <= longParagraphLength) {
            Piece &piece = firstEntry->second.pieces.front();
            markEdited(piece, location - span.start, oldLength, newLength);
            dropLayout(piece);
            piece.length = span.length;
            // The longest length only grows on this path, so shortening the longest line does not
            // narrow the extent here.
            longestParagraph = std::max(longestParagraph, span.length);
            if (longestParagraph != longestBefore)
                pendingExtent = true;
            return;
        }
    }
    auto from = paragraphs.lower_bound(first);
    auto to = paragraphs.upper_bound(lastOld);
    // Erasing alone would free the layouts but leave them counted in `cachedPieces` and
    // `cachedCharacters`.
    for (auto it = from; it != to; ++it)
        dropParagraphLayouts(it->second);
    paragraphs.erase(from, to);
    if (lineDelta != 0) {
        // The entries are all taken out before any goes back in. With one line added, paragraph 7
        // would otherwise land on key 8 while the old 8 is still there, and `emplace` would not
        // store it.
        std::vector<std::pair<qsizetype, Paragraph>> moved;
        for (auto it = paragraphs.upper_bound(lastOld); it != paragraphs.end();)
            moved.emplace_back(it->first + lineDelta, std::move(it->second)), it = paragraphs.erase(it);
        for (auto &[index, paragraph] : moved)
            paragraphs.emplace(index, std::move(paragraph));
        rows.replace(first, lastOld - first + 1, lastNew - first + 1, 1);
    }
    lineCount = newCount;
    const bool keepRows = lineDelta == 0 && first == lastNew && !firstWasLong;
    if (!wraps && lineDelta != 0) {
        // The changed lines' rows were all set to one above.
        establishUnwrapped(first, lastNew, true);
    } else {
        storage->forEachLineSpan(first, lastNew, [&](qsizetype p, qsizetype start, qsizetype length) {
            // Unwrapped, a short line that is not the longest keeps its one row.
            if (wraps || length > longestParagraph || length > longParagraphLength || rows.rows(p) != 1)
                establish(p, start, length, keepRows, true);
        });
    }
    // The total alone is not enough: if the first line goes from 2 rows to 1 and the next from 1
    // to 2, the sum is the same but the second line has moved.
    if (lineDelta != 0 || rows.totalRows() != rowsBefore || rows.rows(first) != firstRowsBefore)
        noteRowsMoved(rows.rowOf(first));
    if (rows.totalRows() != rowsBefore || longestParagraph != longestBefore)
        pendingExtent = true;
}

// Follows an edit inside one long paragraph by changing only the pieces it touches. `at` is
// relative to the paragraph, and on entry the pieces still have their old starts and lengths,
// while `span` already describes the new text.
void TextLayout::Impl::editLongParagraph(qsizetype index, const Span &span, Paragraph &paragraph, qsizetype at,
                                         qsizetype oldLength, qsizetype newLength)
{
    std::vector<Piece> &pieces = paragraph.pieces;
    const qsizetype delta = newLength - oldLength;
    size_t first = pieceIndexFor(paragraph, at);
    size_t last = oldLength == 0 ? first : pieceIndexFor(paragraph, at + oldLength);
    // A replaced range that ends exactly where a piece begins takes nothing from that piece.
    // Deleting 3990 to 4000 leaves a piece starting at 4000 intact apart from its shift.
    if (last > first && pieces[last].start == at + oldLength)
        --last;
    qsizetype mergedStart = pieces[first].start;
    qsizetype mergedEnd = pieces[last].start + pieces[last].length + delta;
    const qsizetype mergedLength = mergedEnd - mergedStart;
    const qsizetype nominal = nominalPieceLength();
    // With a nominal length of 4000, a single piece may range from 1000 to 8000 units before it is
    // joined or split. It keeps its row count for now, so no rows are moved here.
    if (first == last && mergedLength >= nominal / 4 && mergedLength <= nominal * 2) {
        // The common case, typing: one piece changes and the ones after it move.
        Piece &piece = pieces[first];
        markEdited(piece, at - piece.start, oldLength, newLength);
        dropLayout(piece);
        piece.length = mergedLength;
        for (size_t k = first + 1; k < pieces.size(); ++k)
            pieces[k].start += delta;
        return;
    }
    // A piece worn down by deletions joins a neighbour rather than staying a sliver.
    if (mergedLength < nominal / 4) {
        // The following piece is preferred, and the one before is taken only at the end of the
        // paragraph. A paragraph with a single piece has no neighbour and keeps it, however short.
        if (last + 1 < pieces.size())
            mergedEnd += pieces[++last].length;
        else if (first > 0)
            mergedStart = pieces[--first].start;
    }
    int keptRows = 0;
    for (size_t k = first; k <= last; ++k) {
        keptRows += pieces[k].rows;
        dropLayout(pieces[k]);
    }
    std::vector<Piece> replacement;
    if (mergedEnd - mergedStart > nominal * 2) {
        replacement = split(span.start, mergedStart, mergedEnd);
    } else {
        Piece piece;
        piece.start = mergedStart;
        piece.length = mergedEnd - mergedStart;
        // The rows of the joined pieces stand in as the estimate: pieces of 30 and 2 rows become
        // one of 32.
        piece.rows = wraps ? keptRows : 1;
        replacement.push_back(std::move(piece));
    }
    for (Piece &piece : replacement)
        piece.edited = true;
    // Only the pieces behind the replaced ones shift; the replacement already has its positions in
    // the new text.
    for (size_t k = last + 1; k < pieces.size(); ++k)
        pieces[k].start += delta;
    const qsizetype rowBefore = rows.rowOf(index) + rowsBefore(paragraph, first);
    pieces.erase(pieces.begin() + qsizetype(first), pieces.begin() + qsizetype(last) + 1);
    pieces.insert(pieces.begin() + qsizetype(first), std::make_move_iterator(replacement.begin()),
                  std::make_move_iterator(replacement.end()));

    const int before = rows.rows(index);
    const int after = rowsOf(paragraph);
    rows.setRows(index, after);
    // An equal total may still hide moved piece boundaries, so a different number of pieces counts
    // as a move too. Moving the pieces out of `replacement` did not change its size.
    if (after != before || replacement.size() != last - first + 1) {
        noteRowsMoved(rowBefore);
        pendingExtent = true;
    }
}

void TextLayout::Impl::attributesEdited(TextRange range)
{
    const qsizetype first = std::max<qsizetype>(storage->lineAt(range.location), 0);
    // Colours set over whole lines end just past a line break: the next line keeps its layout.
    const bool endsWithBreak = !range.isEmpty() && storage->characterAt(range.end() - 1) == u'\n';
    const qsizetype last = std::max<qsizetype>(storage->lineAt(range.end() - (endsWithBreak ? 1 : 0)), first);
    for (auto it = paragraphs.lower_bound(first); it != paragraphs.end() && it->first <= last;) {
        Paragraph &paragraph = it->second;
        // A short paragraph is forgotten whole, while a long one keeps its pieces and loses just
        // the layouts the range meets. Neither touches `rows`, so nothing moves at this point.
        if (!paragraph.isLong) {
            dropParagraphLayouts(paragraph);
            it = paragraphs.erase(it);
            continue;
        }
        const qsizetype start = storage->lineStart(it->first);
        for (Piece &piece : paragraph.pieces) {
            const qsizetype pieceStart = start + piece.start;
            // The second comparison includes equality, so a piece that ends exactly where the
            // range begins is dropped as well.
            if (pieceStart < range.end() && pieceStart + piece.length >= range.location)
                dropLayout(piece);
        }
        ++it;
    }
}

void TextLayout::Impl::storageEdited(const TextEditInfo &info)
{
    Operation operation(this);
    // An edit that changed both goes through `charactersEdited` alone, which already drops the
    // layouts over the edited range.
    if (info.mask.testFlag(TextEditKind::characters))
        charactersEdited(info);
    else if (info.mask.testFlag(TextEditKind::attributes))
        attributesEdited(info.editedRange);
    pendingEdits.push_back(info);
}
