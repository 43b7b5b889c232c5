#include "Text/TextLayoutPrivate.h"

#include "Platform/ParallelParts.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

TextLayout::Impl::Span TextLayout::Impl::spanOf(qsizetype paragraph) const
{
    const TextRange content = storage->lineContentRange(paragraph);
    return Span{content.location, content.length, paragraph < lineCount - 1};
}

int TextLayout::Impl::estimateRows(qsizetype length) const
{
    if (!wraps || length == 0)
        return 1;
    const qreal width = std::max(containerWidth, averageWidth);
    const qreal rowsNeeded = std::ceil(qreal(length) * averageWidth / width);
    return int(std::clamp<qreal>(rowsNeeded, 1, 1'000'000'000));
}

int TextLayout::Impl::rowsOf(const Paragraph &paragraph)
{
    qsizetype total = 0;
    for (const Piece &piece : paragraph.pieces)
        total += piece.rows;
    return int(std::min<qsizetype>(total, 1'000'000'000));
}

// Records a paragraph just added or changed: its row estimate, and its pieces if long.
// `keepRows` keeps the row count it had (an edit inside one short paragraph rarely changes
// it, and guessing anew would move every row below twice).
void TextLayout::Impl::establish(qsizetype paragraph, qsizetype start, qsizetype length, bool keepRows, bool edited)
{
    if (length > longParagraphLength) {
        // Its rows are its pieces when unwrapped: the width to expect is theirs.
        longestParagraph = std::max(longestParagraph, nominalPieceLength() * 3 / 2);
        Paragraph entry;
        entry.isLong = true;
        entry.pieces = split(start, 0, length);
        for (Piece &piece : entry.pieces)
            piece.edited = edited;
        rows.setRows(paragraph, rowsOf(entry));
        paragraphs[paragraph] = std::move(entry);
        return;
    }
    longestParagraph = std::max(longestParagraph, length);
    if (!keepRows || !wraps)
        rows.setRows(paragraph, estimateRows(length));
}

void TextLayout::Impl::establishUnwrapped(qsizetype first, qsizetype last, bool edited)
{
    struct Found {
        qsizetype longestShort = 0;
        std::vector<std::array<qsizetype, 3>> longLines;
    };
    const qsizetype count = last - first + 1;
    std::vector<Found> found(size_t(ParallelParts::count(count * qsizetype(sizeof(qsizetype)))));
    ParallelParts::runOver(count, int(found.size()), [&](int part, qsizetype from, qsizetype end) {
        Found mine;
        storage->forEachLineSpan(first + from, first + end - 1, [&mine](qsizetype p, qsizetype start, qsizetype length) {
            if (length > longParagraphLength)
                mine.longLines.push_back({p, start, length});
            else
                mine.longestShort = std::max(mine.longestShort, length);
        });
        found[size_t(part)] = std::move(mine);
    });
    // A short line's one row stands; only the longest of them counts, for the width.
    for (const Found &part : found) {
        longestParagraph = std::max(longestParagraph, part.longestShort);
        for (const auto &[p, start, length] : part.longLines)
            establish(p, start, length, false, edited);
    }
}

void TextLayout::Impl::rebuildAll()
{
    for (auto &[index, paragraph] : paragraphs)
        dropParagraphLayouts(paragraph);
    paragraphs.clear();
    lineCount = storage->lineCount();
    longestParagraph = 0;
    widestLaidOut = 0;
    rows.reset(lineCount, 1);
    if (!wraps)
        establishUnwrapped(0, lineCount - 1, false);
    else
        storage->forEachLineSpan(0, lineCount - 1, [this](qsizetype p, qsizetype start, qsizetype length) {
            establish(p, start, length, false);
        });
    noteRowsMoved(0);
    pendingExtent = true;
}

// Forgets every laid-out piece. Without wrapping every piece is one row whatever the font,
// so the row counts stand and the text need not be walked again.
void TextLayout::Impl::relayoutAll()
{
    if (wraps) {
        rebuildAll();
        return;
    }
    for (auto &[index, paragraph] : paragraphs)
        dropParagraphLayouts(paragraph);
    std::erase_if(paragraphs, [](const auto &entry) { return !entry.second.isLong; });
    widestLaidOut = 0;
    noteRowsMoved(0);
    pendingExtent = true;
}

TextLayout::Impl::Paragraph &TextLayout::Impl::paragraphFor(qsizetype index, const Span &span)
{
    auto it = paragraphs.find(index);
    if (it != paragraphs.end()) {
        Paragraph &paragraph = it->second;
        if (paragraph.isLong || paragraph.pieces.front().length == span.length)
            return paragraph;
        dropParagraphLayouts(paragraph);
        paragraphs.erase(it);
    }
    if (span.length > longParagraphLength) {
        establish(index, span.start, span.length, false);
        return paragraphs.at(index);
    }
    Paragraph paragraph;
    Piece piece;
    piece.length = span.length;
    piece.rows = rows.rows(index);
    paragraph.pieces.push_back(std::move(piece));
    return paragraphs.emplace(index, std::move(paragraph)).first->second;
}

size_t TextLayout::Impl::pieceIndexFor(const Paragraph &paragraph, qsizetype offset)
{
    const auto it = std::upper_bound(paragraph.pieces.begin(), paragraph.pieces.end(), offset,
                                     [](qsizetype value, const Piece &piece) { return value < piece.start; });
    return it == paragraph.pieces.begin() ? 0 : size_t(it - paragraph.pieces.begin() - 1);
}
