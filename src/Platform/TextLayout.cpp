/*
 * Turns the text of a TextStorage into rows of one shared height and answers from them where
 * characters and carets stand, what lies at a point and what to paint. A row map holds a row count
 * per paragraph, a guess at first; a piece of text is shaped when a query or a paint reaches it,
 * and its count is then corrected. Queries open an Operation, find rows through visitRows or
 * locate, which call layoutPiece, and measure inside the row's line. Edits arrive by the storage's
 * signal, drop the layouts they touch and shift the bookkeeping of what follows. Signals and
 * eviction wait for the outermost Operation to end.
 */
#include "Platform/TextLayout.h"

#include "Platform/TextAttributes.h"
#include "Platform/TextLayoutBackgroundRuns.h"
#include "Platform/TextLayoutRowMap.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QtNumeric>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace {

// A long paragraph is cut into pieces of about this many units, each laid out on its own.
constexpr qsizetype pieceLength = 2048;
// How far past the nominal cut a piece boundary may move to land after a space or punctuation.
constexpr qsizetype breakSearchLength = 160;
// The cache keeps at most this many laid-out pieces, or this many characters in them.
constexpr qsizetype cachedPieceLimit = 800;
// Both limits are soft: they are checked when an outermost call ends, so a single call that visits
// many rows can go past them for its duration.
constexpr qsizetype cachedCharacterLimit = 2'000'000;
// A line that does not wrap is laid out at a width it never reaches.
constexpr qreal unboundedLineWidth = 4.0e6;

// The character stays with the piece before the cut, so a space ends a piece rather than starting
// the next one.
bool breaksAfter(QChar c)
{
    switch (c.unicode()) {
    case ' ':
    case '\t':
    case ',':
    case ';':
    case '{':
    case '}':
    case '[':
    case ']':
    case '(':
    case ')':
        return true;
    default:
        return false;
    }
}

} // namespace

// Offsets come in three kinds here: in the whole text, relative to a piece, and positions in a
// piece's layout, which also count composed text. Mixing them up shows only while an input method
// is composing or in paragraphs further down.
struct TextLayout::Impl {
    // A part of a paragraph laid out on its own: the whole paragraph unless it is long.
    struct Piece {
        qsizetype start = 0; // within the paragraph
        // dropLayout subtracts this from the cached character count, so it may change only while
        // the piece holds no layout.
        qsizetype length = 0;
        int rows = 1; // exact once laid out, an estimate before
        std::unique_ptr<QTextLayout> layout;
        // Background colours of the text, in units from the piece's start.
        std::vector<std::pair<TextRange, QColor>> backgrounds;
        // The value of `clock` when layoutPiece was last asked for this piece, whether or not it
        // had to do any work; eviction drops the lowest values first.
        quint64 lastUse = 0;
        // Composed input-method text inside the layout's string.
        int preeditAt = -1;
        int preeditLength = 0;
        // Changed by an edit since it was last laid out. Where its rows started before (in
        // the edited text's offsets, -1 where the edit took them), so that laying it out again
        // tells which rows really changed: on a wrapped line typing rewraps a few rows, not all.
        bool edited = false;
        // Filled from the layout just before it is dropped, one entry per old row. A piece that
        // was not laid out at that moment has none, and then reports its whole extent as changed.
        std::vector<qsizetype> previousStarts;
        // The bounds of the new text within the piece. They are read only when previousStarts has
        // as many entries as there are new rows, so a freshly made piece can leave both at 0.
        qsizetype editFrom = 0;
        qsizetype editTo = 0;
        // Some of the text in another font than the layout's.
        bool hasFontRuns = false;
        // Whether its lines may be measured by equal steps (see `cursorX`).
        enum class Steps : quint8 { unknown, allowed, refused };
        // A verdict on the current layout; dropLayout sets it back to unknown because new text,
        // fonts or composed text may change it.
        Steps steps = Steps::unknown;
        // Per line of the layout, the x of each cursor position as far as measured (NaN where
        // not yet), filled by `cursorX`; empty for lines never asked about.
        std::vector<std::vector<qreal>> lineXs;

        // An offset at the composed text maps to the position after it. With preeditAt 5 and
        // preeditLength 3, offset 4 stays 4, 5 becomes 8 and 7 becomes 10.
        int toLayout(qsizetype offset) const
        {
            return int(preeditAt >= 0 && offset >= preeditAt ? offset + preeditLength : offset);
        }
        // The way back from toLayout. Positions inside the composed text have no offset of their
        // own and fall on the place where it stands: with 3 units composed at 5, positions 5 to 8
        // give 5 and 10 gives 7.
        qsizetype fromLayout(int position) const
        {
            if (preeditAt < 0 || position < preeditAt)
                return position;
            return position < preeditAt + preeditLength ? preeditAt : position - preeditLength;
        }
    };

    // `pieces` holds at least one element, even for an empty paragraph, and callers take front()
    // without asking. The pieces lie in order and join without gaps.
    struct Paragraph {
        std::vector<Piece> pieces;
        bool isLong = false;
    };

    // Where a paragraph lies in the text, read from the storage when needed rather than kept, so
    // edits further up cannot make it stale.
    struct Span {
        qsizetype start = 0;
        qsizetype length = 0; // without the "\n"
        bool hasNewline = false;
    };

    // One row, laid out, with what the geometry functions need to measure inside it.
    struct Row {
        // A Row borrows from the cache: `piece` and `line` are good only while the piece keeps its
        // layout. Use a Row inside the Operation under which it was made and don't hold one across
        // an edit.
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
        // Public calls nest, as when characterIndexForPoint asks characterRect; the depth count
        // makes the inner one leave signals and eviction to the outer one.
        explicit Operation(Impl *impl)
            : d(impl)
        {
            ++d->depth;
        }
        // The depth is already 0 when finish() runs; finish raises it again itself while it emits.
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
    // Every row has this height whatever fonts its text uses, so a row's top is its number times
    // this and a y turns into a row by division.
    qreal lineHeight = 16;
    qreal baselineShift = 0;
    qreal spaceWidth = 8;
    // At least 1 once fontChanged has run, which keeps the divisor in estimateRows above zero.
    qreal averageWidth = 8;
    // See `colourFormat`.
    std::vector<std::pair<QColor, QTextCharFormat>> colourFormats;
    // See `asciiStep`; measured when first wanted.
    std::optional<qreal> asciiAdvance;
    qreal tabInterval = 32;
    // Once true, a change of font no longer derives the tab interval from the width of a space.
    bool tabIntervalSet = false;
    QColor textColor = Qt::black;
    bool wraps = false;
    qreal containerWidth = 0;

    // Row counts per paragraph, the source for row numbers and total height. Whoever changes a
    // piece's `rows` must bring the paragraph's sum here up to date.
    TextLayoutRowMap rows;
    // Holds paragraphs that have been laid out and long ones that have been split; others have
    // just their count in `rows`. Being a map, it keeps references to an entry valid while others
    // come and go, and its order lets edits take a range of paragraphs.
    std::map<qsizetype, Paragraph> paragraphs;
    // The count as of the last edit handled. charactersEdited compares it with the storage's new
    // count to learn how many paragraphs came or went.
    qsizetype lineCount = 1;
    // In units, capped at longParagraphLength. It grows with edits and goes down only in
    // rebuildAll, so deleting the longest line does not narrow the used width at once.
    qsizetype longestParagraph = 0;
    // The widest line measured since the last rebuildAll or relayoutAll, kept without wrapping; it
    // makes the used width grow as wider lines come into view.
    qreal widestLaidOut = 0;
    quint64 clock = 0;
    // Must equal the number of pieces that hold a layout, and cachedCharacters the sum of their
    // lengths. layoutPiece adds to both and dropLayout takes away, so no other code should reset a
    // layout.
    qsizetype cachedPieces = 0;
    qsizetype cachedCharacters = 0;

    TextLayoutBackgroundRuns temporaryBackgrounds;
    // An offset in the storage's text, or -1 when nothing is composed. The composed text itself is
    // not in the storage; it lives in the layout of one piece.
    qsizetype preeditOffset = -1;
    QString preeditText;

    int depth = 0;
    // What the running Operation has to announce when it ends. -1 means nothing noted.
    qsizetype pendingMovedRow = -1;
    qsizetype pendingChangedFirst = -1;
    qsizetype pendingChangedLast = -1;
    bool pendingExtent = false;
    std::vector<TextEditInfo> pendingEdits;

    Impl(TextLayout *owner, TextStorage *textStorage)
        : q(owner)
        , storage(textStorage)
    {
    }

    // --- Bookkeeping ------------------------------------------------------------------------------

    void noteRowsMoved(qsizetype row)
    {
        // The topmost row wins: noting 40 and then 12 leaves 12, and a later 50 does not change
        // that.
        pendingMovedRow = pendingMovedRow < 0 ? row : std::min(pendingMovedRow, row);
    }

    void noteRowsChanged(qsizetype first, qsizetype last)
    {
        // The notes merge into one inclusive span, which may take in untouched rows: 3 to 4 and
        // then 9 to 9 gives 3 to 9.
        pendingChangedFirst = pendingChangedFirst < 0 ? first : std::min(pendingChangedFirst, first);
        pendingChangedLast = std::max(pendingChangedLast, last);
    }

    void finish()
    {
        // Eviction comes first, at a point where the finished call no longer uses rows or pieces
        // and the receivers have not yet asked for new ones.
        evictIfNeeded();
        ++depth; // receivers may call back; those calls must not flush again mid-way
        // Each note is taken and cleared before its signal goes out, so that whatever a receiver
        // causes counts as new instead of being wiped afterwards.
        const qsizetype changedFirst = std::exchange(pendingChangedFirst, -1);
        const qsizetype changedLast = std::exchange(pendingChangedLast, -1);
        if (changedFirst >= 0)
            Q_EMIT q->rowsChanged(changedFirst, changedLast);
        // Read after rowsChanged has been emitted, so rows moved by its receivers are announced in
        // this same round.
        const qsizetype moved = std::exchange(pendingMovedRow, -1);
        const bool extent = std::exchange(pendingExtent, false);
        const std::vector<TextEditInfo> edits = std::exchange(pendingEdits, {});
        if (moved >= 0)
            Q_EMIT q->rowsMoved(moved);
        if (extent)
            Q_EMIT q->extentChanged();
        // textEdited comes last: its receivers hear of an edit after the layout has caught up with
        // it and after the signals about rows and extent.
        for (const TextEditInfo &info : edits)
            Q_EMIT q->textEdited(info);
        --depth;
        // Calls made by receivers ran at a raised depth and so could not flush; what they left
        // behind is sent by another round here.
        if (depth == 0 && (pendingMovedRow >= 0 || pendingChangedFirst >= 0 || pendingExtent || !pendingEdits.empty()))
            finish();
    }

    void dropLayout(Piece &piece)
    {
        // Makes dropping twice harmless; without it the second call would lower the counters for a
        // layout that is already gone.
        if (!piece.layout)
            return;
        // The row count, the edited mark and previousStarts stay. The count goes on serving as the
        // estimate, and the other two are needed when the piece is laid out again.
        piece.layout.reset();
        piece.backgrounds.clear();
        piece.steps = Piece::Steps::unknown;
        piece.lineXs.clear();
        --cachedPieces;
        cachedCharacters -= piece.length;
    }

    void dropParagraphLayouts(Paragraph &paragraph)
    {
        // Has to run before an entry is erased from the map, or the cache counters would go on
        // counting its pieces.
        for (Piece &piece : paragraph.pieces)
            dropLayout(piece);
    }

    // Notes that `oldLength` units at `from` (relative to the piece) became `newLength` units,
    // remembering where its rows began if it was laid out.
    static void markEdited(Piece &piece, qsizetype from, qsizetype oldLength, qsizetype newLength)
    {
        // Call this while the old layout still exists. If a second edit arrives before the piece
        // is laid out again, there is no layout to read, the starts stay empty and the whole piece
        // is reported.
        piece.previousStarts.clear();
        if (piece.layout) {
            const qsizetype delta = newLength - oldLength;
            for (int i = 0; i < piece.layout->lineCount(); ++i) {
                const qsizetype start = piece.fromLayout(piece.layout->lineAt(i).textStart());
                // Replacing 5 units at 30 by 7 leaves a row start at 10 alone, moves one at 40 to
                // 42 and turns one at 33 into -1, which matches no new row start.
                piece.previousStarts.push_back(start <= from ? start : start >= from + oldLength ? start + delta : -1);
            }
        }
        piece.edited = true;
        piece.editFrom = from;
        piece.editTo = from + newLength;
    }

    void evictIfNeeded()
    {
        if (cachedPieces <= cachedPieceLimit && cachedCharacters <= cachedCharacterLimit)
            return;
        // The pointers go into the pieces vectors, which nothing below resizes; paragraphs are
        // erased only after the last use of these pointers.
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
        // Newest first. The quarter left free (600 of 800 pieces, 1,500,000 of 2,000,000
        // characters) keeps the next few layouts from setting off another eviction. A piece too
        // large for what is left is dropped, while an older, smaller one may still be kept.
        for (auto it = laidOut.rbegin(); it != laidOut.rend(); ++it) {
            Piece &piece = *it->second;
            if (keptPieces < cachedPieceLimit * 3 / 4 && keptCharacters + piece.length <= cachedCharacterLimit * 3 / 4) {
                ++keptPieces;
                keptCharacters += piece.length;
            } else {
                dropLayout(piece);
            }
        }
        // A long paragraph keeps its entry without any layout, because its cuts and the row count
        // of each piece are stored nowhere else. A short one is made again by paragraphFor from
        // the count in `rows`.
        std::erase_if(paragraphs, [](const auto &entry) {
            return !entry.second.isLong && !entry.second.pieces.front().layout;
        });
    }

    // --- Paragraphs and estimates -----------------------------------------------------------------

    Span spanOf(qsizetype paragraph) const
    {
        // `lineCount` must agree with the storage here, as it decides which paragraph is the last
        // and so has no newline. charactersEdited calls this ahead of updating the count only when
        // the number of lines did not change.
        const TextRange content = storage->lineContentRange(paragraph);
        return Span{content.location, content.length, paragraph < lineCount - 1};
    }

    int estimateRows(qsizetype length) const
    {
        // An empty paragraph still takes a row, and without wrapping a piece is one row however
        // long it is.
        if (!wraps || length == 0)
            return 1;
        // 1000 units of average width 8 in a container of 400 give 20 rows. A container narrower
        // than one character counts as one character wide, so a width of 0 yields a row per unit
        // instead of a division by zero.
        const qreal width = std::max(containerWidth, averageWidth);
        const qreal rowsNeeded = std::ceil(qreal(length) * averageWidth / width);
        // Clamped while still a floating-point number, since converting one too large for int is
        // undefined.
        return int(std::clamp<qreal>(rowsNeeded, 1, 1'000'000'000));
    }

    // Where to cut a long paragraph near `nominal` (relative to the paragraph at `paragraphStart`),
    // before `limit`: after a space or punctuation close by, else never inside a surrogate pair
    // or before a combining mark.
    qsizetype findBreak(qsizetype paragraphStart, qsizetype nominal, qsizetype limit) const
    {
        const qsizetype windowEnd = std::min(limit - 1, nominal + breakSearchLength);
        if (windowEnd <= nominal)
            return nominal;
        // The window begins one unit before the nominal cut, so window[i] is the unit that ends at
        // nominal + i. A space right before the nominal cut is therefore found at i = 0 and the
        // cut stays where it is.
        const QString window = storage->substring(TextRange{paragraphStart + nominal - 1, windowEnd - nominal + 1})
                                   .value_or(QString());
        for (qsizetype i = 0; i + 1 < window.size(); ++i) {
            if (breaksAfter(window[i]))
                return nominal + i;
        }
        // No good character was near. From here `index` names the unit just after `cut`, and both
        // move together past the low half of a surrogate pair and then past combining marks.
        qsizetype cut = nominal;
        qsizetype index = 1;
        if (window.size() > 1 && window[0].isHighSurrogate() && window[1].isLowSurrogate()) {
            ++cut;
            ++index;
        }
        while (index < window.size() && cut < windowEnd && window[index].isMark()) {
            ++cut;
            ++index;
        }
        return cut;
    }

    std::vector<Piece> split(qsizetype paragraphStart, qsizetype from, qsizetype to) const
    {
        std::vector<Piece> pieces;
        // The factor 3/2 avoids a tiny last piece: with no shift of the cut, 5000 units become
        // 2048 and 2952, because 2952 is within 3072. A cut is never before from + 2048, so the
        // loop always advances.
        while (to - from > pieceLength * 3 / 2) {
            const qsizetype cut = findBreak(paragraphStart, from + pieceLength, to);
            Piece piece;
            piece.start = from;
            piece.length = cut - from;
            piece.rows = estimateRows(piece.length);
            pieces.push_back(std::move(piece));
            from = cut;
        }
        // Runs even when the range is empty or short, so the result has at least one piece.
        Piece last;
        last.start = from;
        last.length = to - from;
        last.rows = estimateRows(last.length);
        pieces.push_back(std::move(last));
        return pieces;
    }

    static int rowsOf(const Paragraph &paragraph)
    {
        // Summed in a wide type and capped afterwards, so that the total of many pieces fits the
        // int the row map takes.
        qsizetype total = 0;
        for (const Piece &piece : paragraph.pieces)
            total += piece.rows;
        return int(std::min<qsizetype>(total, 1'000'000'000));
    }

    // Records a paragraph just added or changed: its row estimate, and its pieces if long.
    // `keepRows` keeps the row count it had (an edit inside one short paragraph rarely changes
    // it, and guessing anew would move every row below twice).
    void establish(qsizetype paragraph, qsizetype start, qsizetype length, bool keepRows, bool edited = false)
    {
        // The cap is there because the pieces of a long paragraph stand on rows of their own; its
        // full length would make the unwrapped width far larger than any row.
        longestParagraph = std::max(longestParagraph, std::min(length, longParagraphLength));
        if (length > longParagraphLength) {
            Paragraph entry;
            entry.isLong = true;
            entry.pieces = split(start, 0, length);
            // These pieces have no previousStarts, so when an edit caused the split each of them
            // reports all its rows once laid out.
            for (Piece &piece : entry.pieces)
                piece.edited = edited;
            rows.setRows(paragraph, rowsOf(entry));
            paragraphs[paragraph] = std::move(entry);
        } else if (!keepRows || !wraps) {
            // No entry is made for a short paragraph; paragraphFor creates one when a row of it is
            // first wanted.
            rows.setRows(paragraph, estimateRows(length));
        }
    }

    void rebuildAll()
    {
        // Clearing the map alone would leave the cache counters too high.
        for (auto &[index, paragraph] : paragraphs)
            dropParagraphLayouts(paragraph);
        paragraphs.clear();
        lineCount = storage->lineCount();
        longestParagraph = 0;
        widestLaidOut = 0;
        rows.reset(lineCount, 1);
        const qsizetype textLength = storage->length();
        qsizetype start = 0;
        for (qsizetype p = 0; p < lineCount; ++p) {
            // The last paragraph is measured as if a newline followed it, so one formula serves
            // all: "ab\ncd" has 5 units and starts 0 and 3, giving lengths 3 - 0 - 1 = 2 and 6 - 3
            // - 1 = 2.
            const qsizetype next = p + 1 < lineCount ? storage->lineStart(p + 1) : textLength + 1;
            const qsizetype length = next - start - 1;
            // The reset above gave each paragraph one row, which is already right for a short one
            // without wrapping. Only long paragraphs and a new longest one need more work then,
            // which keeps a load of many lines quick.
            if (wraps || length > longParagraphLength || length > longestParagraph)
                establish(p, start, length, false);
            start = next;
        }
        noteRowsMoved(0);
        pendingExtent = true;
    }

    // Forgets every laid-out piece. Without wrapping every piece is one row whatever the font,
    // so the row counts stand and the text need not be walked again.
    void relayoutAll()
    {
        if (wraps) {
            rebuildAll();
            return;
        }
        for (auto &[index, paragraph] : paragraphs)
            dropParagraphLayouts(paragraph);
        // Long paragraphs stay with their cuts and their one row per piece; dropping them would
        // leave row counts in `rows` with no pieces to match.
        std::erase_if(paragraphs, [](const auto &entry) { return !entry.second.isLong; });
        widestLaidOut = 0;
        noteRowsMoved(0);
        pendingExtent = true;
    }

    Paragraph &paragraphFor(qsizetype index, const Span &span)
    {
        auto it = paragraphs.find(index);
        if (it != paragraphs.end()) {
            Paragraph &paragraph = it->second;
            // A long entry is taken as it is, since edits keep it in step. A short one is checked
            // by length, and one that no longer matches its span is thrown away and rebuilt below.
            if (paragraph.isLong || paragraph.pieces.front().length == span.length)
                return paragraph;
            dropParagraphLayouts(paragraph);
            paragraphs.erase(it);
        }
        if (span.length > longParagraphLength) {
            // Splitting also sets the paragraph's row count, so rows further down may shift before
            // anything is laid out.
            establish(index, span.start, span.length, false);
            return paragraphs.at(index);
        }
        Paragraph paragraph;
        Piece piece;
        piece.length = span.length;
        // Starts from the count the row map already has, so that layoutPiece sees a difference
        // only when the real layout disagrees with it.
        piece.rows = rows.rows(index);
        paragraph.pieces.push_back(std::move(piece));
        return paragraphs.emplace(index, std::move(paragraph)).first->second;
    }

    static size_t pieceIndexFor(const Paragraph &paragraph, qsizetype offset)
    {
        // An offset on a boundary belongs to the piece that starts there: with starts 0, 2048 and
        // 4100, offset 2047 gives piece 0 and 2048 gives piece 1.
        const auto it = std::upper_bound(paragraph.pieces.begin(), paragraph.pieces.end(), offset,
                                         [](qsizetype value, const Piece &piece) { return value < piece.start; });
        return it == paragraph.pieces.begin() ? 0 : size_t(it - paragraph.pieces.begin() - 1);
    }

    // --- Laying out ---------------------------------------------------------------------------

    // The format of text in `color`. A theme has a handful of colours and a piece a run for
    // every token, so each colour's format is made once: the layout's format table hashes a
    // format once per shared copy rather than once per run.
    const QTextCharFormat &colourFormat(const QColor &color)
    {
        // The reference returned points into a vector that a later call may grow or clear, so copy
        // the format before asking for another colour, as layoutPiece does.
        for (const auto &[known, format] : colourFormats) {
            if (known == color)
                return format;
        }
        // Starting over at 64 keeps this linear search short when a text uses many colours;
        // formats already copied into layouts are unaffected.
        if (colourFormats.size() >= 64)
            colourFormats.clear();
        QTextCharFormat format;
        format.setForeground(color);
        return colourFormats.emplace_back(color, format).second;
    }

    void layoutPiece(qsizetype index, const Span &span, Paragraph &paragraph, size_t pieceIndex)
    {
        Piece &piece = paragraph.pieces[pieceIndex];
        // Stamped before the early return, so that pieces which are merely looked at again count
        // as recently used too.
        piece.lastUse = ++clock;
        if (piece.layout)
            return;
        const qsizetype pieceStart = span.start + piece.start;
        const TextRange range{pieceStart, piece.length};
        const QString text = storage->substring(range).value_or(QString());

        piece.preeditAt = -1;
        piece.preeditLength = 0;
        const bool lastPiece = pieceIndex + 1 == paragraph.pieces.size();
        // Composed text on a boundary goes to the piece that starts there; only the last piece
        // accepts it at its very end. This is the same choice pieceIndexFor makes, so locate finds
        // the piece that shows it.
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
        // Without the cache QTextLayout drops most of its shaping results at endLayout and works
        // them out again for drawing and measuring, which here happen repeatedly on one layout.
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
            // Only a font that differs from the layout's is put in a format. It also sets
            // hasFontRuns, which rules out measuring by equal steps.
            const auto runFont = attributes.constFind(TextAttributeKey::font);
            if (runFont != attributes.constEnd()) {
                const QFont value = runFont->value<QFont>();
                if (value != font) {
                    format.setFont(value);
                    formatted = true;
                    piece.hasFontRuns = true;
                }
            }
            // Backgrounds are kept beside the layout instead of in its formats: drawBackground
            // paints them at full row height and beneath the glyphs.
            const auto background = attributes.constFind(TextAttributeKey::backgroundColor);
            if (background != attributes.constEnd()) {
                const QColor color = background->value<QColor>();
                if (color.isValid())
                    piece.backgrounds.emplace_back(TextRange{run.location - pieceStart, run.length}, color);
            }
            if (formatted) {
                // Both ends go through toLayout, so with 3 units composed at 5 a run from 2 to 9
                // covers positions 2 to 12. A run that ends at 5 stretches over the composed text,
                // and one that starts at 5 begins after it.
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

        // When wrapping, a line gets at least the width of a space, so a container of width 0
        // still produces lines.
        const qreal width = wraps ? std::max(containerWidth, spaceWidth) : unboundedLineWidth;
        int laidRows = 0;
        qreal widest = 0;
        layout->beginLayout();
        for (;;) {
            // The width has to be set before the next createLine, because it decides where the
            // next line starts.
            QTextLine line = layout->createLine();
            if (!line.isValid())
                break;
            line.setLineWidth(width);
            // Lines are placed by row number rather than by their own height, so a run in a taller
            // font does not push the rows below it down.
            line.setPosition(QPointF(0, laidRows * lineHeight + baselineShift));
            widest = std::max(widest, line.naturalTextWidth());
            ++laidRows;
        }
        layout->endLayout();
        piece.layout = std::move(layout);
        // Counted here, once the layout is stored, so that each dropLayout has exactly one
        // matching addition.
        ++cachedPieces;
        cachedCharacters += piece.length;

        laidRows = std::max(laidRows, 1);
        // Goes before the row count is updated and uses the starts saved by markEdited. It
        // announces changed text; the block after it announces rows that shifted.
        if (piece.edited)
            reportEditedRows(index, paragraph, pieceIndex, laidRows);
        // The estimate was wrong, or the edit rewrapped the piece. The paragraph's sum is
        // corrected and everything from the paragraph's first row is noted as moved, since the
        // rows below now stand elsewhere.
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
    void reportEditedRows(qsizetype index, Paragraph &paragraph, size_t pieceIndex, int laidRows)
    {
        Piece &piece = paragraph.pieces[pieceIndex];
        // The rows of earlier pieces are added to the paragraph's first row, so the numbers
        // reported are rows of the whole text.
        qsizetype pieceRow = rows.rowOf(index);
        for (size_t k = 0; k < pieceIndex; ++k)
            pieceRow += paragraph.pieces[k].rows;
        int first = 0;
        int last = laidRows - 1;
        // Rows are compared one by one only if there are as many as before. Otherwise `first` and
        // `last` keep covering the whole piece.
        if (qsizetype(piece.previousStarts.size()) == laidRows) {
            std::vector<qsizetype> starts;
            starts.reserve(size_t(laidRows) + 1);
            for (int i = 0; i < laidRows; ++i)
                starts.push_back(piece.fromLayout(piece.layout->lineAt(i).textStart()));
            // The piece's end closes both lists, so row r runs from entry r to entry r + 1 in
            // each. The old list can take the new length because its starts were already converted
            // to offsets after the edit.
            starts.push_back(piece.length);
            std::vector<qsizetype> &before = piece.previousStarts;
            before.push_back(piece.length);
            // With rows at 0, 40 and 80 and one unit typed at 85, the starts agree before and
            // after, and only the row from 80 touches 85 to 86, so that row alone is reported. A
            // row that merely borders on the edit counts as touched.
            auto changed = [&](int row) {
                return starts[size_t(row)] != before[size_t(row)] || starts[size_t(row) + 1] != before[size_t(row) + 1]
                       || (starts[size_t(row)] <= piece.editTo && starts[size_t(row) + 1] >= piece.editFrom);
            };
            // Trimming works from both ends, so an unchanged row between two changed ones stays in
            // the span.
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

    qreal usedWidth() const
    {
        if (wraps)
            return containerWidth;
        // Lines not yet laid out count through the longest paragraph's estimated width, so the
        // extent is useful before anything is measured and grows when a wider line turns up.
        return std::max(widestLaidOut, qreal(longestParagraph) * averageWidth);
    }

    // The piece must already be laid out; the line index is clamped because a caller may have
    // derived it from an estimate.
    Row makeRow(qsizetype index, const Span &span, Paragraph &paragraph, size_t pieceIndex, qsizetype pieceRow,
                int lineIndex)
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
        // The last line owns the text up to the piece's end, which leaves no unit between one
        // piece's rows and the next.
        if (lastLine)
            end = row.pieceStart + piece.length;
        // For a paragraph "ab\n" at 10, contentEnd is 12 while the fragment's range runs from 10
        // to 13. Comparing the two is how other methods tell that a row ends in a newline.
        row.contentEnd = end;
        if (row.lastInParagraph && span.hasNewline)
            ++end;
        const qreal top = qreal(row.row) * lineHeight;
        // `rect` spans the full used width so that a hit or a repaint covers the whole row;
        // `usedRect` is just as wide as the text.
        row.fragment.rect = QRectF(0, top, std::max(usedWidth(), row.line.naturalTextWidth()), lineHeight);
        row.fragment.usedRect = QRectF(row.line.x(), top, row.line.naturalTextWidth(), lineHeight);
        row.fragment.range = TextRange::fromBounds(start, end);
        return row;
    }

    // Visits rows from `firstRow` on, laying out each piece as it is reached. Rows before the
    // one asked for are skipped on their estimates; laying a piece out changes only the rows
    // after it, so the running row number stays true.
    void visitRows(qsizetype firstRow, const std::function<bool(Row &)> &visitor)
    {
        // A row past the end starts at the last one, and a negative row at the first.
        qsizetype target = std::clamp<qsizetype>(firstRow, 0, std::max<qsizetype>(rows.totalRows() - 1, 0));
        qsizetype pieceRow = 0;
        // Also sets pieceRow to the paragraph's first row, from which the loop below counts on
        // piece by piece.
        qsizetype index = rows.paragraphAtRow(target, &pieceRow);
        for (; index < lineCount; ++index) {
            const Span span = spanOf(index);
            Paragraph &paragraph = paragraphFor(index, span);
            for (size_t k = 0; k < paragraph.pieces.size(); ++k) {
                if (pieceRow + paragraph.pieces[k].rows <= target) {
                    pieceRow += paragraph.pieces[k].rows;
                    continue;
                }
                // May change the piece's row count, which is why pieceRows is read afterwards.
                layoutPiece(index, span, paragraph, k);
                const int pieceRows = paragraph.pieces[k].rows;
                // If row 10 is wanted and a piece at row 8, estimated at 5 rows, turns out to have
                // 2, this loop does nothing and the next piece starts exactly at row 10. Should
                // that happen in the last piece, the visitor is not called at all, which rowAt
                // deals with.
                for (qsizetype r = target - pieceRow; r < pieceRows; ++r) {
                    Row row = makeRow(index, span, paragraph, k, pieceRow, int(r));
                    if (!visitor(row))
                        return;
                    // Keeps the target at the next row to visit, so the following piece starts
                    // from its first line.
                    ++target;
                }
                pieceRow += pieceRows;
            }
        }
    }

    // Visits the rows that `rect` touches.
    void visitRect(const QRectF &rect, const std::function<bool(Row &)> &visitor)
    {
        // A rectangle wholly above the text touches nothing, though clamping its top to 0 would
        // otherwise find the first row.
        if (rect.bottom() < 0)
            return;
        visitRows(qsizetype(std::floor(std::max<qreal>(rect.top(), 0) / lineHeight)), [&](Row &row) {
            const QRectF &bounds = row.fragment.rect;
            // The second condition lets a rectangle of height 0 find a row: with rows 16 high and
            // an empty rectangle at y 32, the row at 32 is visited and the one at 48 stops the
            // walk.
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
    Row rowAt(qsizetype row)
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
            // Laying out left fewer rows than the one asked for, so the next attempt aims at the
            // last row as now counted.
            row = rows.totalRows() - 1;
        }
        return found;
    }

    Row rowAtY(qreal y)
    {
        // Points above the text fall on the first row; with rows 16 high, y 40 gives row 2.
        return rowAt(qsizetype(std::floor(std::max<qreal>(y, 0) / lineHeight)));
    }

    // The piece that holds `offset`, laid out, with the row on which it starts.
    struct Located {
        // A starting point for making rows of one piece. Like a Row it borrows from the cache, and
        // pieceRow is right only until a piece further up is laid out and changes its count.
        qsizetype paragraph = 0;
        Span span;
        Paragraph *entry = nullptr;
        size_t pieceIndex = 0;
        qsizetype pieceRow = 0;
    };

    Located locate(qsizetype offset)
    {
        offset = std::clamp<qsizetype>(offset, 0, storage->length());
        Located where;
        where.paragraph = std::max<qsizetype>(storage->lineAt(offset), 0);
        where.span = spanOf(where.paragraph);
        where.entry = &paragraphFor(where.paragraph, where.span);
        where.pieceIndex = pieceIndexFor(*where.entry, offset - where.span.start);
        // Just this piece is laid out, not the text above it, so jumping to a far offset is cheap
        // and its row number rests on estimates for whatever has not been shown yet.
        layoutPiece(where.paragraph, where.span, *where.entry, where.pieceIndex);
        where.pieceRow = rows.rowOf(where.paragraph);
        for (size_t k = 0; k < where.pieceIndex; ++k)
            where.pieceRow += where.entry->pieces[k].rows;
        return where;
    }

    Row rowForLayoutPosition(const Located &where, int position)
    {
        const Piece &piece = where.entry->pieces[where.pieceIndex];
        QTextLine line = piece.layout->lineForTextPosition(position);
        // A position that no line claims is given to the last line.
        const int lineIndex = line.isValid() ? line.lineNumber() : piece.layout->lineCount() - 1;
        return makeRow(where.paragraph, where.span, *where.entry, where.pieceIndex, where.pieceRow, lineIndex);
    }

    // At a wrap the offset belongs to the row that starts there, not to the one that ends there;
    // offsetForPoint has to allow for this.
    Row rowForOffset(qsizetype offset)
    {
        offset = std::clamp<qsizetype>(offset, 0, storage->length());
        const Located where = locate(offset);
        const Piece &piece = where.entry->pieces[where.pieceIndex];
        const qsizetype inPiece = std::clamp<qsizetype>(offset - where.span.start - piece.start, 0, piece.length);
        return rowForLayoutPosition(where, piece.toLayout(inPiece));
    }

    qreal xFor(const Row &row, qsizetype offset) const
    {
        const Piece &piece = *row.piece;
        const qsizetype inPiece = std::clamp<qsizetype>(offset - row.pieceStart, 0, piece.length);
        const int lineStart = row.line.textStart();
        // Clamped to the row, so an offset before or after it answers with the x of the row's
        // nearer end.
        const int position = std::clamp(piece.toLayout(inPiece), lineStart, lineStart + row.line.textLength());
        return row.line.cursorToX(position);
    }

    qreal lineEndX(const Row &row) const
    {
        return row.line.cursorToX(row.line.textStart() + row.line.textLength());
    }

    // --- Cursor positions of a whole line ---------------------------------------------------------
    //
    // `QTextLine::cursorToX` walks its line from the start (items, their order, advances) on every
    // call, so marking many characters of a row costs a walk per mark. In the usual case, a font
    // whose printable ASCII glyphs all have one advance, a stretch of such characters stands at
    // equal steps: measuring its two ends gives every position between them. A stretch whose
    // ends are not whole steps apart (kerning, a fall-back glyph) is measured one position at a
    // time, as is everything else. What a line measured stays with its layout.

    static bool isPrintableAscii(QChar c)
    {
        // The same range that asciiStep measures, 0x20 to 0x7E. If one changes, the other has to
        // follow, or steps would be applied to glyphs whose advance was not checked.
        return c.unicode() >= 0x20 && c.unicode() < 0x7F;
    }

    // Characters that could make left-to-right text run the other way.
    static bool reordersText(QChar c)
    {
        // The right-to-left scripts begin with Hebrew at 0x0590, so common text is settled without
        // looking up its direction.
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

    // The one advance of every printable ASCII glyph in the font, or 0 when they differ.
    qreal asciiStep()
    {
        // Measured once for each font; fontChanged clears it.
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
            // Checks each position against the origin and not only single advances, so one glyph
            // of another width anywhere in the row makes the answer 0.
            for (int i = 2; uniform && i <= ascii.size(); ++i)
                uniform = line.cursorToX(i) - origin == step * i;
            // 0 is a stored answer, "no single step"; an empty optional means not measured yet.
            asciiAdvance = uniform ? step : 0;
        }
        return *asciiAdvance;
    }

    // Whether the piece's lines may be measured by steps: its own text only (no composed text),
    // in the layout's font throughout, and nothing in it that could reorder it.
    static bool measuresBySteps(Piece &piece)
    {
        if (piece.steps == Piece::Steps::unknown) {
            const QString text = piece.layout->text();
            // Composed text has to be ruled out also because fillStretches indexes the layout's
            // text by position, and the two agree only without it.
            const bool plain = piece.preeditAt < 0 && !piece.hasFontRuns
                               && std::none_of(text.begin(), text.end(), reordersText);
            piece.steps = plain ? Piece::Steps::allowed : Piece::Steps::refused;
        }
        return piece.steps == Piece::Steps::allowed;
    }

    // Fills in `xs` (an entry per cursor position of `line`, NaN where unknown) over each
    // stretch of printable ASCII whose measured ends lie whole steps of `step` apart. The
    // layout sums fixed-point advances, so where every advance is `step` the sums agree exactly.
    static void fillStretches(const QTextLine &line, const QString &text, qreal step, std::vector<qreal> &xs)
    {
        // `xs` must have one entry more than the line has units, as the end of the last stretch
        // can be the end of the line.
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
            // A single character has no position between its ends, so there is nothing to gain
            // from measuring it here.
            if (to - from >= 2) {
                const qreal x0 = measured(from);
                // With a step of 8 and a stretch from 3 to 8 measured at 24 and 64, the width 40
                // equals 8 * 5, and positions 4 to 7 become 32, 40, 48 and 56. If the ends
                // disagree the inner entries stay NaN and cursorX measures them when asked.
                if (measured(to) - x0 == step * (to - from)) {
                    for (int i = from + 1; i < to; ++i)
                        xs[size_t(i)] = x0 + step * (i - from);
                }
            }
            from = to;
        }
    }

    // What `row.line.cursorToX(position)` answers, from the line's table where it can.
    qreal cursorX(const Row &row, int position)
    {
        const int index = position - row.line.textStart();
        // The table covers positions of this line alone; others go straight to the layout.
        if (index < 0 || index > row.line.textLength())
            return row.line.cursorToX(position);
        Piece &piece = *row.piece;
        const size_t number = size_t(row.line.lineNumber());
        // Makes room for all lines of the piece at once; their tables stay empty until a position
        // in them is asked for.
        if (piece.lineXs.size() <= number)
            piece.lineXs.resize(size_t(piece.layout->lineCount()));
        std::vector<qreal> &xs = piece.lineXs[number];
        if (xs.empty()) {
            // A line of 10 units has 11 cursor positions. NaN marks the ones still to be measured.
            xs.assign(size_t(row.line.textLength()) + 1, qQNaN());
            if (measuresBySteps(piece) && asciiStep() > 0)
                fillStretches(row.line, piece.layout->text(), asciiStep(), xs);
        }
        qreal &x = xs[size_t(index)];
        // Measured at most once, since `x` refers to the table entry and keeps the result until
        // the layout is dropped.
        if (std::isnan(x))
            x = row.line.cursorToX(position);
        return x;
    }

    // The rectangle of the character at `offset`, which lies in `row`; `cursorToX` gives the
    // row's x of a cursor position in the piece's layout.
    template <typename CursorToX>
    QRectF characterRectIn(const Row &row, qsizetype offset, CursorToX &&cursorToX) const
    {
        const qreal top = row.fragment.rect.top();
        const int lineEnd = row.line.textStart() + row.line.textLength();
        // A newline has no glyph and is given the width of a space. The end of the text, or of a
        // row without a newline, gives a rectangle of width 0.
        if (offset >= row.contentEnd) {
            const qreal width = offset < row.fragment.range.end() ? spaceWidth : 0;
            return QRectF(cursorToX(lineEnd), top, width, lineHeight);
        }
        const Piece &piece = *row.piece;
        const int position = piece.toLayout(offset - row.pieceStart);
        // The next cursor position may be several units on, as after a surrogate pair or a letter
        // with combining marks, and the rectangle then covers the whole cluster. It is held to the
        // line's end so that it does not run into the next row.
        const int next = std::min(piece.layout->nextCursorPosition(position), lineEnd);
        const qreal x0 = cursorToX(position);
        const qreal x1 = cursorToX(next);
        // In right-to-left text the next position lies to the left, hence the smaller x and the
        // absolute width.
        return QRectF(std::min(x0, x1), top, std::abs(x1 - x0), lineHeight);
    }

    // The horizontal extent of the part of `row` from `from` to `to`; a range that reaches the
    // end of the row is drawn on to `pastEnd` when that lies further right.
    std::pair<qreal, qreal> extent(const Row &row, qsizetype from, qsizetype to, qreal pastEnd) const
    {
        const qreal x0 = from >= row.contentEnd ? lineEndX(row) : xFor(row, from);
        qreal x1;
        // With the text ending at 80, a space of 8 and a range that includes the newline, the
        // right edge is 88 when pastEnd is 0 and 300 when pastEnd is 300.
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

    // --- Following the storage ------------------------------------------------------------

    void charactersEdited(const TextEditInfo &info)
    {
        // The storage already holds the new text, while `lineCount`, `rows` and `paragraphs` still
        // describe the old one. The steps below depend on which side each value belongs to.
        const qsizetype newCount = storage->lineCount();
        const qsizetype lineDelta = newCount - lineCount;
        const qsizetype location = info.editedRange.location;
        const qsizetype newLength = info.editedRange.length;
        // Replacing 3 units by 5 arrives as length 5 and change 2, so the old length is 3.
        const qsizetype oldLength = newLength - info.changeInLength;
        const qsizetype first = std::max<qsizetype>(storage->lineAt(location), 0);
        const qsizetype lastNew = std::max<qsizetype>(storage->lineAt(info.editedRange.end()), first);
        // The last touched paragraph in the old numbering. A newline typed into paragraph 4 gives
        // first 4, lastNew 5 and lineDelta 1, so lastOld is 4 and one paragraph becomes two.
        const qsizetype lastOld = lastNew - lineDelta;

        temporaryBackgrounds.applyEdit(location, oldLength, newLength);
        // Composed text behind the replaced part moves with its surroundings, composed text inside
        // it goes to the end of the new text, and composed text at or before the edit stays.
        if (preeditOffset > location + oldLength)
            preeditOffset += info.changeInLength;
        else if (preeditOffset > location)
            preeditOffset = location + newLength;

        // An edit inside a long paragraph that remains long is handled piece by piece. If it has
        // become short, the general path below drops its pieces and sets it up afresh.
        if (lineDelta == 0 && first == lastNew) {
            auto it = paragraphs.find(first);
            if (it != paragraphs.end() && it->second.isLong) {
                const Span span = spanOf(first);
                if (span.length > longParagraphLength) {
                    editLongParagraph(first, span, it->second, location - span.start, oldLength, newLength);
                    return;
                }
            }
        }

        // Taken before anything changes, so that the end of this method can tell whether rows or
        // the extent really differ.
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
                // The order matters: markEdited reads the old layout, dropLayout subtracts the old
                // length from the cache count, and only then may the length change.
                markEdited(piece, location - span.start, oldLength, newLength);
                dropLayout(piece);
                piece.length = span.length;
                longestParagraph = std::max(longestParagraph, span.length);
                if (longestParagraph != longestBefore)
                    pendingExtent = true;
                // The row count is left as it was. If the new text wraps differently, layoutPiece
                // finds out and notes the moved rows then.
                return;
            }
        }
        auto from = paragraphs.lower_bound(first);
        auto to = paragraphs.upper_bound(lastOld);
        for (auto it = from; it != to; ++it)
            dropParagraphLayouts(it->second);
        // The touched paragraphs lose their entries; the loop before this has already returned
        // their layouts to the counters.
        paragraphs.erase(from, to);
        if (lineDelta != 0) {
            // Entries below the edit take new keys. They are collected first and put back
            // afterwards, because a shifted key could otherwise meet an entry that has not been
            // moved yet. Their layouts survive, as offsets in pieces are relative to the
            // paragraph.
            std::vector<std::pair<qsizetype, Paragraph>> moved;
            for (auto it = paragraphs.upper_bound(lastOld); it != paragraphs.end();)
                moved.emplace_back(it->first + lineDelta, std::move(it->second)), it = paragraphs.erase(it);
            for (auto &[index, paragraph] : moved)
                paragraphs.emplace(index, std::move(paragraph));
            // The old touched paragraphs give way to the new ones at one row each; establish then
            // puts in better estimates.
            rows.replace(first, lastOld - first + 1, lastNew - first + 1, 1);
        }
        lineCount = newCount;
        // A short paragraph edited in place keeps its count. One that was long does not, since its
        // count was the sum over pieces that no longer exist.
        const bool keepRows = lineDelta == 0 && first == lastNew && !firstWasLong;
        qsizetype start = storage->lineStart(first);
        for (qsizetype p = first; p <= lastNew; ++p) {
            const qsizetype next = p + 1 < lineCount ? storage->lineStart(p + 1) : storage->length() + 1;
            establish(p, start, next - start - 1, keepRows, true);
            start = next;
        }
        // The first paragraph's count is compared as well as the total, so a change there is noted
        // even if the sum comes out equal.
        if (lineDelta != 0 || rows.totalRows() != rowsBefore || rows.rows(first) != firstRowsBefore)
            noteRowsMoved(rows.rowOf(first));
        if (rows.totalRows() != rowsBefore || longestParagraph != longestBefore)
            pendingExtent = true;
    }

    void editLongParagraph(qsizetype index, const Span &span, Paragraph &paragraph, qsizetype at,
                           qsizetype oldLength, qsizetype newLength)
    {
        // `at` is relative to the paragraph and the pieces still have their old starts, so the
        // lookups below use old offsets throughout.
        std::vector<Piece> &pieces = paragraph.pieces;
        const qsizetype delta = newLength - oldLength;
        size_t first = pieceIndexFor(paragraph, at);
        size_t last = oldLength == 0 ? first : pieceIndexFor(paragraph, at + oldLength);
        // A deletion that ends exactly where a piece starts leaves that piece alone: removing 2000
        // to 2048 with a piece starting at 2048 touches only the one before.
        if (last > first && pieces[last].start == at + oldLength)
            --last;
        qsizetype mergedStart = pieces[first].start;
        // The merged range is in offsets after the edit; its start needs no shift because it lies
        // at or before the edit.
        qsizetype mergedEnd = pieces[last].start + pieces[last].length + delta;
        const qsizetype mergedLength = mergedEnd - mergedStart;
        // A single piece may drift between 512 and 4096 units before it is cut again, so steady
        // typing does not keep moving the boundaries.
        if (first == last && mergedLength >= pieceLength / 4 && mergedLength <= pieceLength * 2) {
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
        if (mergedLength < pieceLength / 4) {
            // Raising `last` or lowering `first` also puts the neighbour among the pieces replaced
            // below. A paragraph down to one piece has no neighbour and keeps the small one.
            if (last + 1 < pieces.size())
                mergedEnd += pieces[++last].length;
            else if (first > 0)
                mergedStart = pieces[--first].start;
        }
        int keptRows = 0;
        // The rows are added up before the pieces go, and the layouts are dropped here because
        // erasing the pieces would not correct the cache counters.
        for (size_t k = first; k <= last; ++k) {
            keptRows += pieces[k].rows;
            dropLayout(pieces[k]);
        }
        std::vector<Piece> replacement;
        if (mergedEnd - mergedStart > pieceLength * 2) {
            replacement = split(span.start, mergedStart, mergedEnd);
        } else {
            Piece piece;
            piece.start = mergedStart;
            piece.length = mergedEnd - mergedStart;
            // The replaced pieces' rows stand in as the estimate, so the text below stays put
            // until the new piece is laid out.
            piece.rows = wraps ? keptRows : 1;
            replacement.push_back(std::move(piece));
        }
        for (Piece &piece : replacement)
            piece.edited = true;
        // Done before the erase, while `last` still names the old position. The replacement pieces
        // already carry offsets after the edit.
        for (size_t k = last + 1; k < pieces.size(); ++k)
            pieces[k].start += delta;
        // The row on which the first replaced piece starts; rows above it are unaffected.
        qsizetype rowBefore = rows.rowOf(index);
        for (size_t k = 0; k < first; ++k)
            rowBefore += pieces[k].rows;
        pieces.erase(pieces.begin() + qsizetype(first), pieces.begin() + qsizetype(last) + 1);
        pieces.insert(pieces.begin() + qsizetype(first), std::make_move_iterator(replacement.begin()),
                      std::make_move_iterator(replacement.end()));

        const int before = rows.rows(index);
        const int after = rowsOf(paragraph);
        rows.setRows(index, after);
        // Moving the pieces out has not changed the size of `replacement`, so it can still be
        // compared with the number of pieces it replaced.
        if (after != before || replacement.size() != last - first + 1) {
            noteRowsMoved(rowBefore);
            pendingExtent = true;
        }
    }

    void attributesEdited(TextRange range)
    {
        const qsizetype first = std::max<qsizetype>(storage->lineAt(range.location), 0);
        const qsizetype last = std::max<qsizetype>(storage->lineAt(range.end()), first);
        // Walks only paragraphs with an entry; the rest hold no layout that could show old
        // attributes.
        for (auto it = paragraphs.lower_bound(first); it != paragraphs.end() && it->first <= last;) {
            Paragraph &paragraph = it->second;
            if (!paragraph.isLong) {
                dropParagraphLayouts(paragraph);
                // The paragraph's row count remains in `rows` and serves the entry made next time.
                it = paragraphs.erase(it);
                continue;
            }
            const qsizetype start = storage->lineStart(it->first);
            for (Piece &piece : paragraph.pieces) {
                const qsizetype pieceStart = start + piece.start;
                // A piece that ends right where the range starts is dropped too.
                if (pieceStart < range.end() && pieceStart + piece.length >= range.location)
                    dropLayout(piece);
            }
            ++it;
        }
    }

    void storageEdited(const TextEditInfo &info)
    {
        // Holds back the signals until layouts and row counts have followed the edit, so that
        // receivers can query this layout at once.
        Operation operation(this);
        if (info.mask.testFlag(TextEditKind::characters))
            charactersEdited(info);
        else if (info.mask.testFlag(TextEditKind::attributes))
            attributesEdited(info.editedRange);
        // Noted for each edit the storage reports, whichever branch ran, so textEdited also goes
        // out for edits that moved no row.
        pendingEdits.push_back(info);
    }

    void dropPieceAt(qsizetype offset)
    {
        // setPreedit passes -1 when there was or will be no composed text, and nothing happens
        // then.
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

    void fontChanged()
    {
        // Only updates measurements. The caller has to relayout or rebuild afterwards, as existing
        // layouts still use the old font.
        const QFontMetricsF metrics(font);
        lineHeight = TextLayout::defaultLineHeight(font);
        // Spreads the extra height above and below the glyphs, rounded down to a whole unit: a
        // line height of 20 and a font height of 17 give 1.
        baselineShift = std::floor((lineHeight - metrics.height()) / 2);
        spaceWidth = metrics.horizontalAdvance(QLatin1Char(' '));
        averageWidth = std::max<qreal>(metrics.averageCharWidth(), 1);
        if (!tabIntervalSet)
            tabInterval = spaceWidth * 4;
        asciiAdvance.reset();
    }
};

// --- TextLayout ----------------------------------------------------------------------------------

TextLayout::TextLayout(TextStorage *storage, QObject *parent)
    : QObject(parent)
    , d(std::make_unique<Impl>(this, storage))
{
    d->font = QFont();
    d->fontChanged();
    {
        // The inner scope ends the Operation before the storage is connected.
        Impl::Operation operation(d.get());
        d->rebuildAll();
        // The first build is no change to announce, so its notes are cleared before the Operation
        // ends and would emit them.
        d->pendingMovedRow = -1;
        d->pendingExtent = false;
    }
    connect(storage, &TextStorage::didProcessEditing, this,
            [this](const TextEditInfo &info) { d->storageEdited(info); });
}

// Defined in this file because unique_ptr needs the complete Impl to destroy it.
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
    // Comes before the relayout, which estimates and places rows with the new measurements.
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
    // From the first call on, font changes leave the interval alone, even if the value given
    // equals the current one.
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
    // drawGlyphs uses this as the pen for text without a colour of its own, so the cached layouts
    // stay valid.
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
    // Row counts differ between the two modes, so a full rebuild is needed; relayoutAll without
    // wrapping would keep the counts from the wrapped text.
    d->rebuildAll();
}

bool TextLayout::wrapsLines() const
{
    return d->wraps;
}

void TextLayout::setContainerWidth(qreal width)
{
    width = std::max<qreal>(width, 0);
    // qFuzzyCompare compares relative to the values and is of no use near 0, so both sides are
    // moved up by 1.
    if (qFuzzyCompare(width + 1, d->containerWidth + 1))
        return;
    Impl::Operation operation(d.get());
    d->containerWidth = width;
    // Without wrapping the width does not affect any line, so it is just remembered for when
    // wrapping is turned on.
    if (d->wraps)
        d->rebuildAll();
}

qreal TextLayout::containerWidth() const
{
    return d->containerWidth;
}

qsizetype TextLayout::rowCount() const
{
    // An estimate for text not laid out yet, so it can change after a mere query has reached new
    // rows.
    return d->rows.totalRows();
}

QSizeF TextLayout::usedSize() const
{
    return QSizeF(d->usedWidth(), qreal(d->rows.totalRows()) * d->lineHeight);
}

void TextLayout::ensureLayout(const QRectF &rect) const
{
    // The visitor does nothing; walking the rows is what lays them out and corrects their counts.
    enumerateLineFragments(rect, [](const LineFragment &) { return true; });
}

TextLayout::LineFragment TextLayout::lineFragmentForOffset(qsizetype offset) const
{
    Impl::Operation operation(d.get());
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
        // The first row is passed on even if the range is empty, so an empty range still yields
        // the row it stands on.
        if (visited && row.fragment.range.location >= range.end())
            return false;
        visited = true;
        return visitor(row.fragment);
    });
}

TextRange TextLayout::characterRangeForRect(const QRectF &rect) const
{
    qsizetype start = -1;
    qsizetype end = 0;
    enumerateLineFragments(rect, [&](const LineFragment &fragment) {
        if (start < 0)
            start = fragment.range.location;
        end = fragment.range.end();
        return true;
    });
    // Whole rows count, including their newlines. If the rectangle touches no row the result is an
    // empty default range.
    return start < 0 ? TextRange{} : TextRange::fromBounds(start, end);
}

QRectF TextLayout::caretRect(qsizetype offset) const
{
    Impl::Operation operation(d.get());
    const Impl::Row row = d->rowForOffset(offset);
    // Width 0: the caller decides how thick a caret is drawn.
    return QRectF(d->xFor(row, offset), row.fragment.rect.top(), 0, d->lineHeight);
}

QRectF TextLayout::characterRect(qsizetype offset) const
{
    Impl::Operation operation(d.get());
    offset = std::clamp<qsizetype>(offset, 0, d->storage->length());
    const Impl::Row row = d->rowForOffset(offset);
    return d->characterRectIn(row, offset, [&](int position) { return row.line.cursorToX(position); });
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
        // Goes through the per-line table, because a row may hold many wanted characters and each
        // would otherwise cost a walk along the line.
        auto cursorToX = [&](int position) { return d->cursorX(row, position); };
        // The part of the range that lies in this row; the storage hands it over in chunks, so no
        // copy of the row is made here.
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
        // Returns false, which ends the walk, as soon as the row reaches the end of the range.
        return row.fragment.range.end() < end;
    });
}

QRectF TextLayout::boundingRect(TextRange range) const
{
    range = range.clampedTo(d->storage->length());
    // An empty range has no area, so the caret's place stands for it.
    if (range.isEmpty())
        return caretRect(range.location);
    Impl::Operation operation(d.get());
    QRectF bounds;
    const Impl::Row first = d->rowForOffset(range.location);
    d->visitRows(first.row, [&](Impl::Row &row) {
        if (row.fragment.range.location >= range.end())
            return false;
        const qsizetype from = std::max(range.location, row.fragment.range.location);
        const qsizetype to = std::min(range.end(), row.fragment.range.end());
        if (from < to) {
            // With pastEnd 0 the box ends at the text, or a space further on where the range
            // includes the newline.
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
    // Picks the gap between characters nearest to the point, so a click on the right half of a
    // glyph lands after it.
    int position = row.line.xToCursor(point.x(), QTextLine::CursorBetweenCharacters);
    const int lineStart = row.line.textStart();
    const int lineEnd = lineStart + row.line.textLength();
    // Beyond the end of a row that continues below, the caret stays on this row.
    if (!row.lastInParagraph && position >= lineEnd && position > lineStart)
        position = piece.layout->previousCursorPosition(lineEnd);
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
    // A point to the right of the text gives the row's last unit, which may be its newline. An
    // empty row has no unit, so its own start is returned.
    if (offset >= range.end())
        offset = range.isEmpty() ? range.location : range.end() - 1;
    if (fraction) {
        // For a glyph from 80 to 88 and a point at 86 the fraction is 0.75. The nested call leaves
        // eviction to this method's Operation, so `row` stays usable.
        const QRectF glyph = characterRect(offset);
        *fraction = glyph.width() > 0 ? std::clamp<qreal>((point.x() - glyph.left()) / glyph.width(), 0, 1) : 0;
    }
    return offset;
}

QRectF TextLayout::extraLineFragmentRect() const
{
    // The extra row exists only when the text ends in a newline; it is the empty last paragraph.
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
    // `last` is inclusive, so the bottom is the first row after it. Nothing is laid out here, so
    // heights may still be estimates.
    const qsizetype bottom = last == first ? top + d->rows.rows(first) : d->rows.rowOf(last + 1);
    return QRectF(0, qreal(top) * d->lineHeight, d->usedWidth(), qreal(bottom - top) * d->lineHeight);
}

void TextLayout::addTemporaryAttribute(const QString &key, const QVariant &value, TextRange range)
{
    if (key != TextAttributeKey::backgroundColor || !range.fitsIn(d->storage->length()))
        return;
    // Temporary colours are kept apart from storage and layouts; setting them costs a repaint and
    // no new layout.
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
        // Other keys are not kept, so the answer holds for no more than the offset itself.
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
    // The piece that showed the old text and the one that will show the new one must both be laid
    // out again, so one is dropped before the offset changes and the other after.
    d->dropPieceAt(oldOffset);
    d->preeditOffset = text.isEmpty() ? -1 : std::clamp<qsizetype>(offset, 0, d->storage->length());
    d->preeditText = text;
    d->dropPieceAt(d->preeditOffset);
    // When composing ends, the old place is repainted, as the new offset is already -1.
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
    // Worked out directly in layout positions, since toLayout would jump past the composed text
    // and could not name a place inside it.
    const int position = piece.preeditAt + std::clamp(cursor, 0, piece.preeditLength);
    const Impl::Row row = d->rowForLayoutPosition(where, position);
    return QRectF(row.line.cursorToX(position), row.fragment.rect.top(), 0, d->lineHeight);
}

void TextLayout::drawBackground(QPainter &painter, const QRectF &rect, const QList<Highlight> &highlights) const
{
    QList<Highlight> sorted;
    for (const Highlight &highlight : highlights) {
        if (!highlight.range.isEmpty() && highlight.color.isValid())
            sorted.append(highlight);
    }
    // The order lets each row find by binary search where the highlights that start after it
    // begin.
    std::sort(sorted.begin(), sorted.end(),
              [](const Highlight &a, const Highlight &b) { return a.range.location < b.range.location; });
    const qreal pastEnd = rect.right();
    Impl::Operation operation(d.get());
    d->visitRect(rect, [&](Impl::Row &row) {
        const QRectF &rowRect = row.fragment.rect;
        const TextRange range = row.fragment.range;
        // Cuts a range to the row before measuring it; a range that does not meet the row paints
        // nothing.
        auto fill = [&](qsizetype from, qsizetype to, const QColor &color, qreal limit) {
            from = std::max(from, range.location);
            to = std::min(to, range.end());
            if (from >= to)
                return;
            const auto [x0, x1] = d->extent(row, from, to, limit);
            painter.fillRect(QRectF(x0, rowRect.top(), x1 - x0, rowRect.height()), color);
        };
        // Painting order decides what shows: the text's own backgrounds first, temporary ones over
        // them and highlights on top.
        for (const auto &[run, color] : row.piece->backgrounds)
            fill(row.pieceStart + run.location, row.pieceStart + run.end(), color, 0);
        d->temporaryBackgrounds.visit(range, [&](TextRange run, const QColor &color) {
            fill(run.location, run.end(), color, 0);
        });
        // Highlights are sorted by start; the ones that reach this row start before its end.
        const auto stop = std::lower_bound(sorted.begin(), sorted.end(), range.end(),
                                           [](const Highlight &h, qsizetype value) { return h.range.location < value; });
        // The search gives only an upper bound. It starts from the beginning because a highlight
        // from far above may still reach this row.
        for (auto it = sorted.begin(); it != stop; ++it) {
            if (it->range.end() > range.location) {
                // A highlight reaches the right edge of `rect` only if it goes on past this row's
                // characters; on the row where it ends it stops with the text.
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
