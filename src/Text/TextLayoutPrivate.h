#pragma once

#include "Text/TextLayout.h"
#include "Text/TextLayoutBackgroundRuns.h"
#include "Text/TextLayoutRowMap.h"

#include <QTextCharFormat>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The inside of a text layout, shared by the files that implement it. Each group of members
// below names the file that holds it.
struct TextLayout::Impl {
    // A long paragraph is cut into pieces of about this many units, each laid out on its own.
    static constexpr qsizetype pieceLength = 2048;
    // Unwrapped, each piece is one row, shaped and drawn whole however little of it shows, so
    // a screenful of them must stay cheap to lay out.
    static constexpr qsizetype unwrappedPieceLength = 512;
    // A line that does not wrap is laid out at a width it never reaches.
    static constexpr qreal unboundedLineWidth = 4.0e6;

    // A part of a paragraph laid out on its own: the whole paragraph unless it is long.
    struct Piece {
        qsizetype start = 0; // within the paragraph
        qsizetype length = 0;
        int rows = 1; // exact once laid out, an estimate before
        std::unique_ptr<QTextLayout> layout;
        // Background colours of the text, in units from the piece's start.
        std::vector<std::pair<TextRange, QColor>> backgrounds;
        quint64 lastUse = 0;
        // Composed input-method text inside the layout's string.
        int preeditAt = -1;
        int preeditLength = 0;
        // Changed by an edit since it was last laid out. Where its rows started before (in
        // the edited text's offsets, -1 where the edit took them), so that laying it out again
        // tells which rows really changed: on a wrapped line typing rewraps a few rows, not all.
        bool edited = false;
        std::vector<qsizetype> previousStarts;
        qsizetype editFrom = 0;
        qsizetype editTo = 0;
        // Some of the text in another font than the layout's.
        bool hasFontRuns = false;
        // Whether its lines may be measured by equal steps (see `cursorX`).
        enum class Steps : quint8 { unknown, allowed, refused };
        Steps steps = Steps::unknown;
        // Per line of the layout, the x of each cursor position as far as measured (NaN where
        // not yet), filled by `cursorX`; empty for lines never asked about.
        std::vector<std::vector<qreal>> lineXs;

        int toLayout(qsizetype offset) const
        {
            return int(preeditAt >= 0 && offset >= preeditAt ? offset + preeditLength : offset);
        }
        qsizetype fromLayout(int position) const
        {
            if (preeditAt < 0 || position < preeditAt)
                return position;
            return position < preeditAt + preeditLength ? preeditAt : position - preeditLength;
        }
    };

    struct Paragraph {
        std::vector<Piece> pieces;
        bool isLong = false;
    };

    struct Span {
        qsizetype start = 0;
        qsizetype length = 0; // without the "\n"
        bool hasNewline = false;
    };

    // One row, laid out, with what the geometry functions need to measure inside it.
    struct Row {
        qsizetype paragraph = 0;
        Span span;
        Piece *piece = nullptr;
        size_t pieceIndex = 0;
        qsizetype pieceStart = 0; // offset of the piece in the text
        QTextLine line;
        qsizetype row = 0;
        bool lastInParagraph = false;
        // The end of the row's characters, without a "\n".
        qsizetype contentEnd = 0;
        LineFragment fragment;
    };

    // Signals wait until the outermost public call is done, so that a receiver calling back
    // never finds a half-updated layout or a piece evicted under its feet.
    class Operation {
    public:
        explicit Operation(Impl *impl)
            : d(impl)
        {
            ++d->depth;
        }
        ~Operation()
        {
            if (--d->depth == 0)
                d->finish();
        }
        Operation(const Operation &) = delete;
        Operation &operator=(const Operation &) = delete;

    private:
        Impl *d;
    };

    TextLayout *q;
    TextStorage *storage;
    QFont font;
    qreal lineHeight = 16;
    qreal baselineShift = 0;
    qreal spaceWidth = 8;
    qreal averageWidth = 8;
    // See `colourFormat`.
    std::vector<std::pair<QColor, QTextCharFormat>> colourFormats;
    // See `asciiStep`; measured when first wanted.
    std::optional<qreal> asciiAdvance;
    qreal tabInterval = 32;
    bool tabIntervalSet = false;
    QColor textColor = Qt::black;
    bool wraps = false;
    qreal containerWidth = 0;

    TextLayoutRowMap rows;
    std::map<qsizetype, Paragraph> paragraphs;
    qsizetype lineCount = 1;
    qsizetype longestParagraph = 0;
    qreal widestLaidOut = 0;
    quint64 clock = 0;
    qsizetype cachedPieces = 0;
    qsizetype cachedCharacters = 0;

    TextLayoutBackgroundRuns temporaryBackgrounds;
    qsizetype preeditOffset = -1;
    QString preeditText;

    int depth = 0;
    qsizetype pendingMovedRow = -1;
    qsizetype pendingChangedFirst = -1;
    qsizetype pendingChangedLast = -1;
    bool pendingExtent = false;
    std::vector<TextEditInfo> pendingEdits;

    qsizetype nominalPieceLength() const { return wraps ? pieceLength : unwrappedPieceLength; }

    Impl(TextLayout *owner, TextStorage *textStorage)
        : q(owner)
        , storage(textStorage)
    {
    }

    // --- Signals and fonts (TextLayout.cpp) ------------------------------------------------------
    void noteRowsMoved(qsizetype row);
    void noteRowsChanged(qsizetype first, qsizetype last);
    void finish();
    void fontChanged();

    // --- The cache of laid-out pieces (TextLayoutCache.cpp) --------------------------------------
    void dropLayout(Piece &piece);
    void dropParagraphLayouts(Paragraph &paragraph);
    void evictIfNeeded();
    void dropPieceAt(qsizetype offset);

    // --- Paragraphs and row estimates (TextLayoutParagraphs.cpp) ---------------------------------
    Span spanOf(qsizetype paragraph) const;
    int estimateRows(qsizetype length) const;
    static int rowsOf(const Paragraph &paragraph);
    void establish(qsizetype paragraph, qsizetype start, qsizetype length, bool keepRows, bool edited = false);
    // Unwrapped, for lines `first` to `last` whose rows were just set to one: what `establish`
    // of each line longer than all before it comes to (the longest noted, the long lines split
    // into pieces), with the lines read side by side. A text of millions arrives in one edit.
    void establishUnwrapped(qsizetype first, qsizetype last, bool edited);
    void rebuildAll();
    void relayoutAll();
    Paragraph &paragraphFor(qsizetype index, const Span &span);
    static size_t pieceIndexFor(const Paragraph &paragraph, qsizetype offset);

    // --- Cutting long paragraphs into pieces (TextLayoutPieceCutting.cpp) ------------------------
    qsizetype findBreak(qsizetype paragraphStart, qsizetype nominal, qsizetype limit) const;
    std::vector<Piece> split(qsizetype paragraphStart, qsizetype from, qsizetype to) const;

    // --- Laying out a piece (TextLayoutPieceLayout.cpp) ------------------------------------------
    const QTextCharFormat &colourFormat(const QColor &color);
    void layoutPiece(qsizetype index, const Span &span, Paragraph &paragraph, size_t pieceIndex);
    void reportEditedRows(qsizetype index, Paragraph &paragraph, size_t pieceIndex, int laidRows);

    // --- Finding and measuring rows (TextLayoutRows.cpp) -----------------------------------------
    qreal usedWidth() const;
    qsizetype rowsBefore(const Paragraph &paragraph, size_t pieceIndex) const;
    size_t skippedPieces(const Paragraph &paragraph, qsizetype &pieceRow, qsizetype target) const;
    Row makeRow(qsizetype index, const Span &span, Paragraph &paragraph, size_t pieceIndex, qsizetype pieceRow,
                int lineIndex);
    void visitRows(qsizetype firstRow, const std::function<bool(Row &)> &visitor);
    void visitRect(const QRectF &rect, const std::function<bool(Row &)> &visitor);
    Row rowAt(qsizetype row);
    Row rowAtY(qreal y);

    // The piece that holds `offset`, laid out, with the row on which it starts.
    struct Located {
        qsizetype paragraph = 0;
        Span span;
        Paragraph *entry = nullptr;
        size_t pieceIndex = 0;
        qsizetype pieceRow = 0;
    };

    Located locate(qsizetype offset);
    Row rowForLayoutPosition(const Located &where, int position);
    Row rowForOffset(qsizetype offset);
    qreal xFor(const Row &row, qsizetype offset) const;
    qreal lineEndX(const Row &row) const;
    std::pair<qreal, qreal> extent(const Row &row, qsizetype from, qsizetype to, qreal pastEnd) const;

    // The rectangle of the character at `offset`, which lies in `row`; `cursorToX` gives the
    // row's x of a cursor position in the piece's layout.
    template <typename CursorToX>
    QRectF characterRectIn(const Row &row, qsizetype offset, CursorToX &&cursorToX) const
    {
        const qreal top = row.fragment.rect.top();
        const int lineEnd = row.line.textStart() + row.line.textLength();
        if (offset >= row.contentEnd) {
            const qreal width = offset < row.fragment.range.end() ? spaceWidth : 0;
            return QRectF(cursorToX(lineEnd), top, width, lineHeight);
        }
        const Piece &piece = *row.piece;
        const int position = piece.toLayout(offset - row.pieceStart);
        const int next = std::min(piece.layout->nextCursorPosition(position), lineEnd);
        const qreal x0 = cursorToX(position);
        const qreal x1 = cursorToX(next);
        return QRectF(std::min(x0, x1), top, std::abs(x1 - x0), lineHeight);
    }

    // --- Cursor positions of a whole line (TextLayoutCursorPositions.cpp) ------------------------
    qreal asciiStep();
    static bool measuresBySteps(Piece &piece);
    static void fillStretches(const QTextLine &line, const QString &text, qreal step, std::vector<qreal> &xs);
    qreal cursorX(const Row &row, int position);

    // --- Following the storage (TextLayoutEditing.cpp) -------------------------------------------
    static void markEdited(Piece &piece, qsizetype from, qsizetype oldLength, qsizetype newLength);
    void charactersEdited(const TextEditInfo &info);
    void editLongParagraph(qsizetype index, const Span &span, Paragraph &paragraph, qsizetype at,
                           qsizetype oldLength, qsizetype newLength);
    void attributesEdited(TextRange range);
    void storageEdited(const TextEditInfo &info);
};
