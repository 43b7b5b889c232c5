/*
 * Bounds the memory that laid-out text takes. Dropping a layout frees what was measured from it
 * but leaves the piece's length and row count, so the rows below stay where they are. `dropLayout`
 * takes each dropped piece off the two counters that `evictIfNeeded` compares with the limits.
 */
#include "Text/TextLayoutPrivate.h"

#include <algorithm>
#include <vector>

namespace {

// The cache keeps at most this many laid-out pieces, or this many characters in them.
constexpr qsizetype cachedPieceLimit = 800;
constexpr qsizetype cachedCharacterLimit = 2'000'000;

} // namespace

void TextLayout::Impl::dropLayout(Piece &piece)
{
    if (!piece.layout)
        return;
    piece.layout.reset();
    piece.backgrounds.clear();
    piece.steps = Piece::Steps::unknown;
    piece.lineXs.clear();
    --cachedPieces;
    // Subtracts the length the piece had while laid out, so an edit has to drop the layout before
    // it stores the new length.
    cachedCharacters -= piece.length;
}

void TextLayout::Impl::dropParagraphLayouts(Paragraph &paragraph)
{
    for (Piece &piece : paragraph.pieces)
        dropLayout(piece);
}

void TextLayout::Impl::evictIfNeeded()
{
    if (cachedPieces <= cachedPieceLimit && cachedCharacters <= cachedCharacterLimit)
        return;
    std::vector<std::pair<quint64, Piece *>> laidOut;
    laidOut.reserve(size_t(cachedPieces));
    for (auto &[index, paragraph] : paragraphs) {
        for (Piece &piece : paragraph.pieces) {
            if (piece.layout)
                laidOut.emplace_back(piece.lastUse, &piece);
        }
    }
    std::sort(laidOut.begin(), laidOut.end(),
              [](const auto &a, const auto &b) { return a.first < b.first; });
    // Keep the most recently used ones, up to three quarters of either limit.
    qsizetype keptPieces = 0;
    qsizetype keptCharacters = 0;
    for (auto it = laidOut.rbegin(); it != laidOut.rend(); ++it) {
        Piece &piece = *it->second;
        // At most 600 pieces and 1,500,000 characters stay, which leaves room before the next
        // eviction. When a large piece does not fit, a smaller and older one still may.
        if (keptPieces < cachedPieceLimit * 3 / 4 && keptCharacters + piece.length <= cachedCharacterLimit * 3 / 4) {
            ++keptPieces;
            keptCharacters += piece.length;
        } else {
            dropLayout(piece);
        }
    }
    // Long paragraphs stay even with nothing laid out, because their division into pieces and the
    // pieces' row counts are held here.
    std::erase_if(paragraphs, [](const auto &entry) {
        return !entry.second.isLong && !entry.second.pieces.front().layout;
    });
}

void TextLayout::Impl::dropPieceAt(qsizetype offset)
{
    if (offset < 0 || offset > storage->length())
        return;
    const qsizetype index = std::max<qsizetype>(storage->lineAt(offset), 0);
    auto it = paragraphs.find(index);
    if (it == paragraphs.end())
        return;
    const Span span = spanOf(index);
    const size_t k = pieceIndexFor(it->second, offset - span.start);
    dropLayout(it->second.pieces[k]);
}
