#pragma once

#include "Platform/TextRange.h"
#include "Text/TextStorage.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QVariant>

#include <functional>
#include <memory>

class QPainter;

// The layout of one pane over the document's shared text storage: where every character of
// the text stands when the pane shows it. Each pane has its own, so that panes wrap at their
// own widths and show their own find and bracket marks.
//
// Geometry is in container coordinates: the origin is the top-left corner of the text, before
// the view adds its insets. Every line fragment (row) is one line height tall, so a row number
// and a y position convert into each other directly.
//
// Only what is asked about is laid out. Paragraphs (the text's lines) that were never seen
// count one row each when lines do not wrap and an estimate from their length when they do;
// laying them out corrects the estimate, and the rows below move (`rowsMoved`). A paragraph of
// more than `longParagraphLength` units is laid out in pieces of a few thousand units that
// each begin a new row, so that a megabyte-long line costs no more than the rows shown of it.
//
// Laid-out paragraphs are kept in a cache of bounded size. An edit drops what it touched and
// moves the rest; so does a change of attributes (colours come from the storage's attribute
// runs: foreground, background and font).
class TextLayout : public QObject {
    Q_OBJECT

public:
    static constexpr qsizetype longParagraphLength = 8192;

    struct LineFragment {
        // The row: as wide as the container (the widest line when lines do not wrap).
        QRectF rect;
        // The part of the row the glyphs take.
        QRectF usedRect;
        // The characters of the row; a paragraph's last row holds its "\n".
        TextRange range;

        friend bool operator==(const LineFragment &, const LineFragment &) = default;
    };

    // A range drawn with a background colour, such as a selection.
    struct Highlight {
        TextRange range;
        QColor color;
        // A range that runs on past the end of a row is filled to the right edge of the area
        // drawn, as selections are.
        bool fillsPastLineEnd = false;
    };

    explicit TextLayout(TextStorage *storage, QObject *parent = nullptr);
    ~TextLayout() override;

    TextStorage *storage() const;

    // --- Font, tabs and colour ----------------------------------------------------------------
    void setFont(const QFont &font);
    QFont font() const;
    // The row height for text in `font`: its line spacing, rounded up to whole points so that
    // rows start on pixel boundaries.
    static qreal defaultLineHeight(const QFont &font);
    qreal lineHeight() const;
    // The advance of one space: the editor's unit of columns.
    qreal spaceWidth() const;
    // The distance between tab stops, in points. Starts at four spaces.
    void setTabInterval(qreal points);
    qreal tabInterval() const;
    // The colour of text that has no foreground colour of its own.
    void setTextColor(const QColor &color);
    QColor textColor() const;

    // --- Container ----------------------------------------------------------------------------
    // Wrapping lines at the container width, or not at all (the default).
    void setWrapsLines(bool wraps);
    bool wrapsLines() const;
    void setContainerWidth(qreal width);
    qreal containerWidth() const;

    // --- Extent -------------------------------------------------------------------------------
    qsizetype rowCount() const;
    // The height of all rows; the width of the container when wrapping, otherwise of the widest
    // line known (laid out, or estimated from paragraph lengths).
    QSizeF usedSize() const;

    // --- Mapping ------------------------------------------------------------------------------
    // Lays out whatever lies in `rect`, so that what it holds is exact.
    void ensureLayout(const QRectF &rect) const;
    // The fragment that holds `offset`. At a wrap point that is the later fragment.
    LineFragment lineFragmentForOffset(qsizetype offset) const;
    // The fragment at height `y` (clamped to the text).
    LineFragment lineFragmentAt(qreal y) const;
    // Visits the fragments that `rect` touches, top to bottom; answer false to stop.
    void enumerateLineFragments(const QRectF &rect, const std::function<bool(const LineFragment &)> &visitor) const;
    // Visits the fragments that hold characters of `range` (one fragment for an empty range).
    void enumerateLineFragments(TextRange range, const std::function<bool(const LineFragment &)> &visitor) const;
    // The characters of the fragments that `rect` touches.
    TextRange characterRangeForRect(const QRectF &rect) const;

    // A zero-width rectangle, one row tall, where the caret stands before `offset`.
    QRectF caretRect(qsizetype offset) const;
    // The rectangle of the character at `offset`: a "\n" is one space wide at the end of its
    // row; the end of the text gives an empty rectangle.
    QRectF characterRect(qsizetype offset) const;
    // Visits the characters of `range` that `wanted` picks, in order, each with the rectangle
    // `characterRect` gives it. Each row is found once and its positions read once (and kept
    // while it stays laid out), so marking many characters of a few rows costs little more
    // than laying them out.
    void enumerateCharacterRects(TextRange range, const std::function<bool(QChar c)> &wanted,
                                 const std::function<void(qsizetype offset, QChar c, const QRectF &rect)> &visitor) const;
    // The smallest rectangle around the characters of `range` (the caret rectangle when empty).
    QRectF boundingRect(TextRange range) const;
    // The offset between characters nearest to `point`: where a click puts the caret. A point
    // beyond the end of a wrapped row stays in that row.
    qsizetype offsetForPoint(const QPointF &point) const;
    // The character under `point` (a "\n" beyond the end of its line), and how far across it
    // the point lies (0 to 1).
    qsizetype characterIndexForPoint(const QPointF &point, qreal *fraction = nullptr) const;
    // The row of the empty last line after a final "\n"; empty otherwise.
    QRectF extraLineFragmentRect() const;
    // The rows of paragraphs `first` to `last` as far as they are known now, laying nothing out:
    // cheap enough to decide what to repaint.
    QRectF paragraphsRect(qsizetype first, qsizetype last) const;

    // --- Temporary attributes -----------------------------------------------------------------
    // Colours this layout draws over ranges without putting them into the text; they follow
    // edits. Only `TextAttributeKey::backgroundColor` is drawn.
    void addTemporaryAttribute(const QString &key, const QVariant &value, TextRange range);
    void removeTemporaryAttribute(const QString &key, TextRange range);
    QVariant temporaryAttribute(const QString &key, qsizetype offset, TextRange *effectiveRange = nullptr) const;

    // --- Input method -------------------------------------------------------------------------
    // Text being composed by an input method, shown underlined before `offset` without being
    // part of the text. An empty text ends it.
    void setPreedit(qsizetype offset, const QString &text);
    qsizetype preeditOffset() const;
    QString preeditText() const;
    // The caret inside the composed text, `cursor` units into it.
    QRectF preeditCaretRect(int cursor) const;

    // --- Drawing (the painter in container coordinates) ------------------------------------------
    // Background colours of the text, temporary attributes, then `highlights`, for the rows in
    // `rect`.
    void drawBackground(QPainter &painter, const QRectF &rect, const QList<Highlight> &highlights) const;
    void drawGlyphs(QPainter &painter, const QRectF &rect) const;

Q_SIGNALS:
    // After the layout has followed a change of the storage.
    void textEdited(const TextEditInfo &info);
    // Rows from `firstRow` on may have moved or changed (an edit, or an estimate corrected).
    void rowsMoved(qsizetype firstRow);
    // Rows `firstRow` to `lastRow` show other text than before: an edited piece of text was
    // laid out again.
    void rowsChanged(qsizetype firstRow, qsizetype lastRow);
    // The row count or the used width changed.
    void extentChanged();
    // Temporary attributes or the composed text changed over `range`.
    void needsDisplay(TextRange range);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
