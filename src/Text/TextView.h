#pragma once

#include "Platform/TextRange.h"
#include "Text/TextLayout.h"

#include <QAbstractScrollArea>
#include <QBasicTimer>
#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QMimeData;
class TextReplacements;
class TextStorage;
class UndoManager;

// The editing surface of one pane over a document's shared text storage: caret and
// selections, typing and input methods, keyboard and mouse movement, the clipboards, drag and
// drop, undo through the document's shared undo manager, scrolling and drawing.
//
// Each view has its own layout (`textLayout()`), selection and scroll position; edits made
// through another view of the same storage show at once and move this view's selection along.
//
// Coordinates called "view coordinates" below are those of the whole text as the view shows
// it, scrolled or not: the text container's origin lies at the inset (`textContainerOrigin()`),
// and the visible part is `visibleRect()`.
//
// Its keys and its context menu are the text commands (TextCommands.h) in the shared command
// registry.
//
// Subclasses change behaviour through the virtual entry points: the typing and deletion
// commands, the change question (`shouldChangeText`, asked before every change and the place
// where the change's undo step is registered), `didChangeText`, the selection setter, the four
// arrow moves and the drawing hooks.
class TextView : public QAbstractScrollArea {
    Q_OBJECT

public:
    // Where a caret movement goes.
    enum class Movement {
        backward,          // one character (grapheme cluster) back
        forward,           // one character forward
        wordBackward,      // to the start of the word before
        wordForward,       // to the end of the word after
        lineUp,            // one row up, keeping the column the moves started in
        lineDown,
        lineStart,         // start of the row; again: start of the paragraph
        lineEnd,           // end of the row; again: end of the paragraph
        paragraphBackward, // start of the paragraph, then of the one before
        paragraphForward,  // end of the paragraph, then of the one after
        pageUp,
        pageDown,
        documentStart,
        documentEnd,
    };

    // The location of `insertText`'s replacement range that means "the selection".
    static constexpr qsizetype notFound = -1;

    explicit TextView(TextStorage *storage, UndoManager *undoManager = nullptr, QWidget *parent = nullptr);
    ~TextView() override;

    TextStorage *textStorage() const;
    TextLayout *textLayout() const;
    UndoManager *undoManager() const;
    void setUndoManager(UndoManager *undoManager);

    // --- Options ------------------------------------------------------------------------------
    bool isEditable() const;
    void setEditable(bool editable);
    void setTextColor(const QColor &color);
    QColor textColor() const;
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const;
    void setSelectionColor(const QColor &color);
    QColor selectionColor() const;
    void setInsertionPointColor(const QColor &color);
    QColor insertionPointColor() const;
    void setTabInterval(qreal points);
    qreal tabInterval() const;
    // Wrapping at the view's width (less the insets), or not at all.
    void setWrapsLines(bool wraps);
    bool wrapsLines() const;
    void setTextContainerInset(const QSizeF &inset);
    QSizeF textContainerInset() const;
    QPointF textContainerOrigin() const;

    // --- Selection ----------------------------------------------------------------------------
    // The first of the selected ranges.
    TextRange selectedRange() const;
    // The selected ranges in text order; never empty (a caret is an empty range).
    QList<TextRange> selectedRanges() const;
    // Every change of the selection goes through here. Ranges are clamped to the text, sorted
    // and merged where they overlap.
    virtual void setSelectedRanges(const QList<TextRange> &ranges);
    void setSelectedRange(TextRange range);
    QString selectedText() const;
    // The whole lines that `range` touches, with their line breaks.
    TextRange lineRangeForRange(TextRange range) const;

    // --- Geometry and scrolling ---------------------------------------------------------------
    QRectF visibleRect() const;
    // The characters laid out in the visible rectangle.
    TextRange visibleCharacterRange() const;
    // Where a click at `point` (view coordinates) puts the caret.
    qsizetype characterIndexForInsertion(const QPointF &point) const;
    // The caret rectangle before `offset`, in view coordinates.
    QRectF caretRectForOffset(qsizetype offset) const;
    QPointF viewportToView(const QPointF &point) const;
    QPointF viewToViewport(const QPointF &point) const;
    void scrollRangeToVisible(TextRange range);
    void centerSelectionInVisibleArea();
    // Scrolls so that `point` (view coordinates) is the top-left corner of the visible part.
    void scrollToPoint(const QPointF &point);

    // --- Editing ------------------------------------------------------------------------------
    // The change question, asked before every change this view makes. The base answers whether
    // the view is editable and registers the undo step that reverts the change, so an
    // override that refuses should decide before it calls the base. The one-range form goes to
    // the several-range form.
    virtual bool shouldChangeText(TextRange range, const QString &replacement);
    virtual bool shouldChangeTextInRanges(const QList<TextRange> &ranges, const QStringList &replacements);
    // The same for replacements kept as one edit (see `TextStorage::replaceCharacters`), which a
    // Replace All of many matches asks; an override that refuses changes refuses these too.
    // `undoing`, when given, is `TextStorage::inverseOf(replacements)` made beforehand (off the
    // main thread), which the undo step then takes over.
    virtual bool shouldReplace(const TextReplacements &replacements, TextReplacements *undoing);
    // Announces a change made through this view; emits `textChanged`.
    virtual void didChangeText();
    // What the edit step leaves selected: a caret after each replacement, or the selection as
    // it was, moved along with the edit the way every other pane's selection is.
    enum class SelectionAfterEdit { caretsAfterReplacements, followsEdit };
    // The edit step: asks, replaces in one batch, sets the selection, announces the change and
    // names the undo step. Answers false when refused or when a range does not fit the text.
    bool replaceCharacters(TextRange range, const QString &text, const QString &actionName = {});
    bool replaceCharacters(const QList<TextRange> &ranges, const QStringList &texts, const QString &actionName = {},
                           SelectionAfterEdit selectionAfter = SelectionAfterEdit::caretsAfterReplacements);

    // Typing: inserts `text` at the selection (every selected range).
    virtual void insertText(const QString &text);
    // Typing with an explicit range; a location of `notFound` means the selection.
    virtual void insertText(const QString &text, TextRange replacementRange);
    virtual void insertNewline();
    virtual void insertTab();
    virtual void insertBacktab();
    // Backspace removes one code point (a whole surrogate pair) before each caret, or the
    // selection.
    virtual void deleteBackward();
    // Delete removes one character (grapheme cluster) after each caret, or the selection.
    virtual void deleteForward();
    virtual void deleteWordBackward();
    virtual void deleteWordForward();

    // --- Commands -----------------------------------------------------------------------------
    virtual void moveSelection(Movement movement, bool extendSelection);
    virtual void moveLeft();
    virtual void moveRight();
    virtual void moveUp();
    virtual void moveDown();
    void selectAll();
    void selectWordAt(qsizetype offset);
    void selectParagraphAt(qsizetype offset);
    // Subclasses that select in other shapes (a column) cut, copy and paste in that shape.
    virtual void cut();
    virtual void copy();
    virtual void paste();
    // Pastes the primary selection (X11 middle-click) at `offset`.
    void pasteSelectionClipboard(qsizetype offset);
    void undo();
    void redo();
    // Edit menu for a context click, made of the Edit commands; subclasses may add to it. The
    // caller owns it.
    virtual QMenu *createContextMenu();

    // --- Drawing hooks (painter in view coordinates) ------------------------------------------
    // Fills `rect` with the background colour; subclasses draw what lies under the text.
    virtual void drawBackground(QPainter &painter, const QRectF &rect);
    // Draws the caret in `rect` when `turnedOn`; the rectangle is already aligned to device
    // pixels.
    virtual void drawInsertionPoint(QPainter &painter, const QRectF &rect, const QColor &color, bool turnedOn);

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

Q_SIGNALS:
    void selectionChanged();
    void textChanged();

protected:
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void timerEvent(QTimerEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    bool focusNextPrevChild(bool next) override;

protected:
    // Typing with a text of its own for each range: one "Typing" step that coalesces with the
    // keystrokes around it, as `insertText` makes, leaving a caret after each replacement and
    // the primary one in view. False when refused.
    bool typeReplacing(const QList<TextRange> &ranges, const QStringList &texts);
    // Deletes every non-empty selected range, or else `rangeForCaret` of each caret, as one step
    // ("Typing", coalescing, when `typing`; else "Delete").
    void deleteRanges(const std::function<TextRange(qsizetype caret)> &rangeForCaret, bool typing);
    // The grapheme cluster boundaries after and before `offset`; a line break is a character of
    // its own.
    qsizetype nextCharacter(qsizetype offset) const;
    qsizetype previousCharacter(qsizetype offset) const;
    qsizetype previousCodePoint(qsizetype offset) const;
    // Ends the undo step being built, so that the next change makes a step of its own.
    void closeOpenStep();
    // Text from outside (clipboards, drops) with "\r\n" and lone "\r" turned into "\n".
    static QString normalizedLineBreaks(const QString &text);

private:
    struct EditStep;
    enum class Granularity { character, word, paragraph };

    // Selection (TextViewSelection.cpp)
    void setSelection(qsizetype anchor, qsizetype head);
    void followEdit(const TextEditInfo &info);
    // Every offset the view keeps in the text (selection, anchor and head, a drag's source, a
    // mouse selection's origin), ascending and each once.
    std::vector<qsizetype> placesToFollow() const;
    void selectionDidChange(const QList<TextRange> &before);
    void publishPrimarySelection();

    // Text navigation (TextViewNavigation.cpp)
    qsizetype characterBoundary(qsizetype offset, bool forward) const;
    qsizetype wordEndAfter(qsizetype offset) const;
    qsizetype wordStartBefore(qsizetype offset) const;
    TextRange wordRangeAt(qsizetype offset) const;
    TextRange paragraphRangeAt(qsizetype offset) const;
    TextRange granularRange(qsizetype offset, Granularity granularity) const;

    // Movement (TextViewMovement.cpp)
    qsizetype movedOffset(qsizetype from, Movement movement, qsizetype rows = 1);
    qsizetype verticalTarget(qsizetype from, qsizetype rows);

    // Undo (TextViewUndo.cpp)
    void registerUndo(const QList<TextRange> &ranges, const QStringList &replacements);
    void registerUndo(const TextReplacements &change, TextReplacements *undoing = nullptr);
    void replayHistory(void (UndoManager::*replay)());
    static void revert(const QPointer<TextStorage> &storage, const QPointer<UndoManager> &undoManager,
                       const QPointer<TextView> &origin, const std::shared_ptr<EditStep> &step);

    // Clipboard and drag and drop (TextViewClipboard.cpp)
    void insertReplacingSelection(const QString &text, const QString &actionName);
    QString textForRanges(const QList<TextRange> &ranges) const;
    void startDrag();

    // Scrolling (TextViewScrolling.cpp)
    TextRange partThatCanBeSeen(TextRange range) const;
    QPointF contentOffset() const;
    void updateScrollBars();
    void updateWrapWidth();

    // Display (TextViewDisplay.cpp)
    // Repaints what of `viewRect` is visible, across the whole width unless `wholeRows` is false.
    void updateViewRect(const QRectF &viewRect, bool wholeRows = true);
    void updateParagraphs(qsizetype firstOffset, qsizetype lastOffset);
    void updateCarets();
    // Shows the carets and starts their blinking over; repaints them unless `repaint` is false
    // (their rows are being repainted anyway).
    void restartCaretBlink(bool repaint = true);
    bool drawsCaret() const;
    QRectF alignedCaretRect(const QRectF &rect) const;

    // Input methods (TextViewInputMethod.cpp)
    TextRange inputMethodWindow() const;

    // Mouse (TextViewMouse.cpp)
    void autoScroll();

    TextStorage *m_storage;
    QPointer<UndoManager> m_undoManager;
    TextLayout *m_layout;

    QList<TextRange> m_selection{TextRange{}};
    qsizetype m_anchor = 0;
    qsizetype m_head = 0;
    qsizetype m_requestedAnchor = -1;
    qsizetype m_requestedHead = -1;
    std::optional<qreal> m_goalX;

    bool m_editable = true;
    bool m_typing = false;
    QColor m_textColor;
    QColor m_backgroundColor;
    QColor m_selectionColor;
    QColor m_insertionPointColor;
    QSizeF m_inset{0, 0};

    std::shared_ptr<EditStep> m_openStep;
    bool m_closeStepPosted = false;

    // The part of the viewport being painted, while a paint is under way.
    QRect m_paintArea;
    QBasicTimer m_blinkTimer;
    bool m_caretOn = true;
    // The style hint, asked once: asking goes through the platform theme, and every key
    // restarts the blink.
    int m_cursorFlashTime = 0;
    // The caret stays on until this moment on `m_blinkClock` (ms). A restart only moves it;
    // the running timer, once it fires, waits out the rest.
    qint64 m_caretSteadyUntil = 0;
    QElapsedTimer m_blinkClock;
    // The timer runs for the rest of a wait, not the blink's half period.
    bool m_blinkWaitsOut = false;

    int m_preeditCursor = 0;

    // Mouse
    Granularity m_granularity = Granularity::character;
    TextRange m_mouseOrigin;
    int m_clickCount = 0;
    ulong m_lastClickTime = 0;
    QPointF m_lastClickPoint;
    bool m_mouseSelecting = false;
    bool m_mayStartDrag = false;
    QPointF m_pressPoint;
    QPoint m_lastMousePosition;
    QBasicTimer m_autoScrollTimer;

    // Drag and drop
    QList<TextRange> m_dragSource;
    bool m_droppedOnSelf = false;
    qsizetype m_dropCaret = -1;
};
