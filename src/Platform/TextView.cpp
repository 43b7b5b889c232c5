/*
 * Shows and edits the text of a TextStorage in a scrolling widget. Keys, mouse, drops and input
 * methods end in setSelection or in replaceCharacters, which records an undo step, edits the
 * storage back to front and places the carets. The layout reports storage edits to followEdit,
 * which carries the selection along, so several views can share a storage and a history. Positions
 * pass through three spaces: text container, view (container plus inset) and viewport (view minus
 * scroll). Key presses, clicks and drops close the open undo step first, which keeps their
 * selection changes out of it.
 */
#include "Platform/TextView.h"

#include "Platform/TextSelectionMimeData.h"
#include "Platform/TextStorage.h"
#include "Platform/UndoManager.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace {

// How far around the caret text is read to find grapheme boundaries, and how much of a line
// input methods see around the caret: enough for any real cluster or sentence, and bounded on
// a line of megabytes.
constexpr qsizetype boundaryReach = 256;
constexpr qsizetype inputMethodReach = 1024;
// In milliseconds, so a selection dragged outside the view scrolls about 25 times a second.
constexpr int autoScrollInterval = 40;
// An edited paragraph up to this many rows tall is repainted whole.
constexpr int tallParagraphRows = 8;
// Input methods ask for the selected text; a selection larger than this is not handed over.
constexpr qsizetype inputMethodSelectionLimit = 65536;

// The view whose Undo or Redo is running, so that the selection the step restores lands in
// the pane the user is working in, whichever pane made the edit.
TextView *activeUndoView = nullptr;

// True when an edit at this offset would part the two halves of a pair. revert refuses ranges with
// such an edge and widens a restored selection to stay clear of it.
bool splitsSurrogatePair(const TextStorage &storage, qsizetype offset)
{
    return storage.characterAt(offset - 1).isHighSurrogate() && storage.characterAt(offset).isLowSurrogate();
}

// Combining marks count as part of a word, so a letter with a separate accent is not cut by word
// movement. The underscore keeps names such as my_name whole.
bool isWordCharacter(char32_t c)
{
    return c == U'_' || QChar::isLetterOrNumber(c) || QChar::isMark(c);
}

// Reports the size of the character through units, 2 for a surrogate pair and 1 otherwise. A lone
// surrogate comes back as its own value with size 1, so loops that step by units still move on.
char32_t codePointAt(const TextStorage &storage, qsizetype offset, int *units)
{
    const QChar c = storage.characterAt(offset);
    if (c.isHighSurrogate()) {
        const QChar low = storage.characterAt(offset + 1);
        if (low.isLowSurrogate()) {
            *units = 2;
            return QChar::surrogateToUcs4(c, low);
        }
    }
    *units = 1;
    return c.unicode();
}

// Mirror of codePointAt for walking backwards; offset must be at least 1. The test for 2 or more
// keeps the look at the preceding unit from going below 0.
char32_t codePointBefore(const TextStorage &storage, qsizetype offset, int *units)
{
    const QChar c = storage.characterAt(offset - 1);
    if (c.isLowSurrogate() && offset >= 2) {
        const QChar high = storage.characterAt(offset - 2);
        if (high.isHighSurrogate()) {
            *units = 2;
            return QChar::surrogateToUcs4(high, c);
        }
    }
    *units = 1;
    return c.unicode();
}

// Half of a surrogate pair is not printable by itself, so surrogates are let through separately;
// otherwise typed emoji would be turned away. An empty string passes, which is why isTypedText
// tests for that first.
bool isPrintableText(const QString &text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.isPrint() || c.isSurrogate(); });
}

// Tells moveSelection which edge of a selection to start from: the front for these movements, the
// end for the others.
bool movesBackward(TextView::Movement movement)
{
    using M = TextView::Movement;
    switch (movement) {
    case M::backward:
    case M::wordBackward:
    case M::lineUp:
    case M::lineStart:
    case M::paragraphBackward:
    case M::pageUp:
    case M::documentStart:
        return true;
    default:
        return false;
    }
}

bool movesVertically(TextView::Movement movement)
{
    using M = TextView::Movement;
    return movement == M::lineUp || movement == M::lineDown || movement == M::pageUp || movement == M::pageDown;
}

// Sorted, clamped, with overlapping ranges merged; never empty.
QList<TextRange> normalizedRanges(const QList<TextRange> &ranges, qsizetype textLength)
{
    QList<TextRange> sorted;
    sorted.reserve(ranges.size());
    for (const TextRange &range : ranges) {
        sorted.append(range.clampedTo(textLength));
    }
    std::sort(sorted.begin(), sorted.end(), [](const TextRange &a, const TextRange &b) {
        return a.location != b.location ? a.location < b.location : a.length < b.length;
    });
    QList<TextRange> merged;
    for (const TextRange &range : std::as_const(sorted)) {
        if (!merged.isEmpty()) {
            TextRange &last = merged.last();
            // Ranges that merely touch stay apart: 0 to 3 and 3 to 5 remain two. A caret merges
            // with a range that starts where it stands, so 5 to 5 and 5 to 8 become 5 to 8; the
            // sort puts the shorter one first, so the caret is the one found in last. A caret at
            // the end of a selection is kept.
            if (range.location < last.end() || range == last || (last.isEmpty() && range.location == last.location)) {
                last = TextRange::fromBounds(last.location, std::max(last.end(), range.end()));
                continue;
            }
        }
        merged.append(range);
    }
    // Callers take the first range without asking, so an empty request turns into a caret at 0.
    if (merged.isEmpty())
        merged.append(TextRange{});
    return merged;
}

struct KeyBinding {
    int key;
    // Compared for equality, so Ctrl+Shift+Left needs its own row and does not fall back to the
    // one for Ctrl+Left.
    Qt::KeyboardModifiers modifiers;
    void (*run)(TextView &view);
};

using M = TextView::Movement;
constexpr Qt::KeyboardModifiers none = Qt::NoModifier;
constexpr Qt::KeyboardModifiers shift = Qt::ShiftModifier;
constexpr Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
constexpr Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The keys a Linux text field answers to.
const KeyBinding keyBindings[] = {
    {Qt::Key_Left, none, [](TextView &v) { v.moveLeft(); }},
    {Qt::Key_Right, none, [](TextView &v) { v.moveRight(); }},
    {Qt::Key_Up, none, [](TextView &v) { v.moveUp(); }},
    {Qt::Key_Down, none, [](TextView &v) { v.moveDown(); }},
    {Qt::Key_Left, shift, [](TextView &v) { v.moveSelection(M::backward, true); }},
    {Qt::Key_Right, shift, [](TextView &v) { v.moveSelection(M::forward, true); }},
    {Qt::Key_Up, shift, [](TextView &v) { v.moveSelection(M::lineUp, true); }},
    {Qt::Key_Down, shift, [](TextView &v) { v.moveSelection(M::lineDown, true); }},
    {Qt::Key_Left, ctrl, [](TextView &v) { v.moveSelection(M::wordBackward, false); }},
    {Qt::Key_Right, ctrl, [](TextView &v) { v.moveSelection(M::wordForward, false); }},
    {Qt::Key_Left, ctrlShift, [](TextView &v) { v.moveSelection(M::wordBackward, true); }},
    {Qt::Key_Right, ctrlShift, [](TextView &v) { v.moveSelection(M::wordForward, true); }},
    {Qt::Key_Up, ctrl, [](TextView &v) { v.moveSelection(M::paragraphBackward, false); }},
    {Qt::Key_Down, ctrl, [](TextView &v) { v.moveSelection(M::paragraphForward, false); }},
    {Qt::Key_Up, ctrlShift, [](TextView &v) { v.moveSelection(M::paragraphBackward, true); }},
    {Qt::Key_Down, ctrlShift, [](TextView &v) { v.moveSelection(M::paragraphForward, true); }},
    {Qt::Key_Home, none, [](TextView &v) { v.moveSelection(M::lineStart, false); }},
    {Qt::Key_End, none, [](TextView &v) { v.moveSelection(M::lineEnd, false); }},
    {Qt::Key_Home, shift, [](TextView &v) { v.moveSelection(M::lineStart, true); }},
    {Qt::Key_End, shift, [](TextView &v) { v.moveSelection(M::lineEnd, true); }},
    {Qt::Key_Home, ctrl, [](TextView &v) { v.moveSelection(M::documentStart, false); }},
    {Qt::Key_End, ctrl, [](TextView &v) { v.moveSelection(M::documentEnd, false); }},
    {Qt::Key_Home, ctrlShift, [](TextView &v) { v.moveSelection(M::documentStart, true); }},
    {Qt::Key_End, ctrlShift, [](TextView &v) { v.moveSelection(M::documentEnd, true); }},
    {Qt::Key_PageUp, none, [](TextView &v) { v.moveSelection(M::pageUp, false); }},
    {Qt::Key_PageDown, none, [](TextView &v) { v.moveSelection(M::pageDown, false); }},
    {Qt::Key_PageUp, shift, [](TextView &v) { v.moveSelection(M::pageUp, true); }},
    {Qt::Key_PageDown, shift, [](TextView &v) { v.moveSelection(M::pageDown, true); }},
    {Qt::Key_Backspace, none, [](TextView &v) { v.deleteBackward(); }},
    {Qt::Key_Backspace, shift, [](TextView &v) { v.deleteBackward(); }},
    {Qt::Key_Backspace, ctrl, [](TextView &v) { v.deleteWordBackward(); }},
    {Qt::Key_Delete, none, [](TextView &v) { v.deleteForward(); }},
    {Qt::Key_Delete, ctrl, [](TextView &v) { v.deleteWordForward(); }},
    {Qt::Key_Delete, shift, [](TextView &v) { v.cut(); }},
    {Qt::Key_Insert, ctrl, [](TextView &v) { v.copy(); }},
    {Qt::Key_Insert, shift, [](TextView &v) { v.paste(); }},
    {Qt::Key_Return, none, [](TextView &v) { v.insertNewline(); }},
    {Qt::Key_Return, shift, [](TextView &v) { v.insertNewline(); }},
    {Qt::Key_Enter, none, [](TextView &v) { v.insertNewline(); }},
    {Qt::Key_Enter, shift, [](TextView &v) { v.insertNewline(); }},
    {Qt::Key_Tab, none, [](TextView &v) { v.insertTab(); }},
    {Qt::Key_Backtab, shift, [](TextView &v) { v.insertBacktab(); }},
    {Qt::Key_Backtab, none, [](TextView &v) { v.insertBacktab(); }},
    {Qt::Key_A, ctrl, [](TextView &v) { v.selectAll(); }},
    {Qt::Key_C, ctrl, [](TextView &v) { v.copy(); }},
    {Qt::Key_X, ctrl, [](TextView &v) { v.cut(); }},
    {Qt::Key_V, ctrl, [](TextView &v) { v.paste(); }},
    {Qt::Key_Z, ctrl, [](TextView &v) { v.undo(); }},
    {Qt::Key_Z, ctrlShift, [](TextView &v) { v.redo(); }},
    {Qt::Key_Y, ctrl, [](TextView &v) { v.redo(); }},
    {Qt::Key_Copy, none, [](TextView &v) { v.copy(); }},
    {Qt::Key_Cut, none, [](TextView &v) { v.cut(); }},
    {Qt::Key_Paste, none, [](TextView &v) { v.paste(); }},
    {Qt::Key_Undo, none, [](TextView &v) { v.undo(); }},
    {Qt::Key_Redo, none, [](TextView &v) { v.redo(); }},
};

// The keypad and group switch flags are dropped before comparing, so arrows on the number pad find
// the same rows. Both event() and keyPressEvent ask here, which makes them agree on the keys the
// view takes.
const KeyBinding *bindingFor(const QKeyEvent *event)
{
    const Qt::KeyboardModifiers modifiers =
        event->modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    for (const KeyBinding &binding : keyBindings) {
        if (binding.key == event->key() && binding.modifiers == modifiers)
            return &binding;
    }
    return nullptr;
}

// Control, Alt and Meta combinations can carry text too, yet count as commands. Shift is not
// tested, because it merely picks the character.
bool isTypedText(const QKeyEvent *event)
{
    const QString text = event->text();
    return !text.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
           && isPrintableText(text);
}

} // namespace

// The undo step of one change: enough to put back the old text and selection, and to build
// the step that puts the change back again.
struct TextView::EditStep {
    // The range that holds each replacement's new text, in text order, and the text it took
    // the place of.
    std::vector<std::pair<TextRange, QString>> replacements;
    // The selection at the moment the change was registered, which revert puts back.
    QList<TextRange> selectionBefore;
    // Starts as a copy of selectionBefore and is overwritten by setSelectedRanges while the step
    // is open. Redo restores it.
    QList<TextRange> selectionAfter;
};

// The layout is a child of the view, while storage and undo manager come from outside and may
// serve several views. Signals from the layout drive repainting, the scroll bar ranges and the
// move of the selection after an edit.
TextView::TextView(TextStorage *storage, UndoManager *undoManager, QWidget *parent)
    : QAbstractScrollArea(parent)
    , m_storage(storage)
    , m_undoManager(undoManager)
    , m_layout(new TextLayout(storage, this))
{
    setFocusPolicy(Qt::StrongFocus);
    setAttribute(Qt::WA_InputMethodEnabled);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setCursor(Qt::IBeamCursor);
    viewport()->setAutoFillBackground(false);
    // Qt then skips clearing the viewport before a paint, which obliges paintEvent to fill the
    // whole dirty area; drawBackground does that first.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setMouseTracking(false);

    const QPalette colors = palette();
    m_textColor = colors.color(QPalette::Text);
    m_backgroundColor = colors.color(QPalette::Base);
    m_selectionColor = colors.color(QPalette::Highlight);
    m_selectionColor.setAlpha(110);
    m_insertionPointColor = m_textColor;
    m_layout->setFont(font());
    m_layout->setTextColor(m_textColor);

    connect(QGuiApplication::styleHints(), &QStyleHints::cursorFlashTimeChanged, this,
            [this] { restartCaretBlink(); });
    connect(m_layout, &TextLayout::textEdited, this, &TextView::followEdit);
    // Rows from the first moved one downwards have shifted, so the repaint runs to the bottom of
    // what is visible. Row 10 at a line height of 20 and an inset of 5 starts at 205.
    connect(m_layout, &TextLayout::rowsMoved, this, [this](qsizetype row) {
        const qreal top = qreal(row) * m_layout->lineHeight() + m_inset.height();
        updateViewRect(QRectF(0, top, 1, visibleRect().bottom() - top + 1));
    });
    connect(m_layout, &TextLayout::rowsChanged, this, [this](qsizetype first, qsizetype last) {
        const qreal lineHeight = m_layout->lineHeight();
        updateViewRect(QRectF(0, qreal(first) * lineHeight + m_inset.height(), 1, qreal(last - first + 1) * lineHeight));
    });
    connect(m_layout, &TextLayout::extentChanged, this, &TextView::updateScrollBars);
    connect(m_layout, &TextLayout::needsDisplay, this,
            [this](TextRange range) { updateParagraphs(range.location, range.end()); });
    updateScrollBars();
}

TextView::~TextView() = default;

TextStorage *TextView::textStorage() const
{
    return m_storage;
}

TextLayout *TextView::textLayout() const
{
    return m_layout;
}

UndoManager *TextView::undoManager() const
{
    return m_undoManager;
}

// The open step belongs to an action in the old manager's history. Letting go of it stops later
// selection changes from being written there.
void TextView::setUndoManager(UndoManager *undoManager)
{
    m_undoManager = undoManager;
    m_openStep.reset();
}

// --- Options ---------------------------------------------------------------------------------------

bool TextView::isEditable() const
{
    return m_editable;
}

void TextView::setEditable(bool editable)
{
    m_editable = editable;
    setAttribute(Qt::WA_InputMethodEnabled, editable);
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImEnabled | Qt::ImReadOnly);
    restartCaretBlink();
    viewport()->update();
}

void TextView::setTextColor(const QColor &color)
{
    m_textColor = color;
    m_layout->setTextColor(color);
    viewport()->update();
}

QColor TextView::textColor() const
{
    return m_textColor;
}

void TextView::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    viewport()->update();
}

QColor TextView::backgroundColor() const
{
    return m_backgroundColor;
}

void TextView::setSelectionColor(const QColor &color)
{
    m_selectionColor = color;
    viewport()->update();
}

QColor TextView::selectionColor() const
{
    return m_selectionColor;
}

void TextView::setInsertionPointColor(const QColor &color)
{
    m_insertionPointColor = color;
    updateCarets();
}

QColor TextView::insertionPointColor() const
{
    return m_insertionPointColor;
}

void TextView::setTabInterval(qreal points)
{
    m_layout->setTabInterval(points);
    viewport()->update();
}

qreal TextView::tabInterval() const
{
    return m_layout->tabInterval();
}

void TextView::setWrapsLines(bool wraps)
{
    if (wraps == m_layout->wrapsLines())
        return;
    // Wrapped lines fit the width, so the bar is hidden. Its value has to return to 0 as well,
    // because contentOffset reads it and a leftover 300 would keep the text shifted sideways.
    setHorizontalScrollBarPolicy(wraps ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    if (wraps)
        horizontalScrollBar()->setValue(0);
    updateWrapWidth();
    m_layout->setWrapsLines(wraps);
    updateScrollBars();
    viewport()->update();
}

bool TextView::wrapsLines() const
{
    return m_layout->wrapsLines();
}

void TextView::setTextContainerInset(const QSizeF &inset)
{
    m_inset = inset;
    updateWrapWidth();
    updateScrollBars();
    viewport()->update();
}

QSizeF TextView::textContainerInset() const
{
    return m_inset;
}

QPointF TextView::textContainerOrigin() const
{
    return QPointF(m_inset.width(), m_inset.height());
}

// --- Selection --------------------------------------------------------------------------------------

TextRange TextView::selectedRange() const
{
    // The ranges are sorted, so the primary one is the one nearest the start of the text and not
    // the one added last.
    return m_selection.first();
}

QList<TextRange> TextView::selectedRanges() const
{
    return m_selection;
}

// Besides storing the normalized ranges, this settles which end of the primary range is the fixed
// anchor and which the moving head, drops the goal column and writes the result into the undo step
// that is still open.
void TextView::setSelectedRanges(const QList<TextRange> &ranges)
{
    const QList<TextRange> before = m_selection;
    m_selection = normalizedRanges(ranges, m_storage->length());
    const TextRange primary = m_selection.first();
    // A request from setSelection counts if its two ends still describe the primary range after
    // clamping and merging. Anchor 10 and head 4 give the range 4 to 10 with the head at the
    // front; without a matching request the head is the end.
    if (m_requestedAnchor >= 0 && TextRange::fromBounds(m_requestedAnchor, m_requestedHead) == primary) {
        m_anchor = m_requestedAnchor;
        m_head = m_requestedHead;
    } else {
        m_anchor = primary.location;
        m_head = primary.end();
    }
    // An explicit selection forgets the column; moveSelection saves it beforehand and puts it back
    // after a vertical move.
    m_goalX.reset();
    if (m_openStep)
        m_openStep->selectionAfter = m_selection;
    selectionDidChange(before);
}

void TextView::setSelectedRange(TextRange range)
{
    setSelectedRanges({range});
}

QString TextView::selectedText() const
{
    return textForRanges(m_selection);
}

// Grows the range to whole paragraphs, line breaks included. In "ab\ncd\n" the range 0 to 3 stays
// 0 to 3, while 0 to 4 becomes 0 to 6.
TextRange TextView::lineRangeForRange(TextRange range) const
{
    const TextRange clamped = range.clampedTo(m_storage->length());
    const qsizetype start = clamped.location;
    const qsizetype end = clamped.end();
    const TextRange first = paragraphRangeAt(start);
    // A range that ends right after a line break does not reach into the next line.
    const qsizetype last = end > start && m_storage->characterAt(end - 1) == u'\n' ? end - 1 : end;
    return TextRange::fromBounds(first.location, paragraphRangeAt(last).end());
}

// A TextRange has no direction, so anchor and head travel beside the call in two members that get
// their former values back on return.
void TextView::setSelection(qsizetype anchor, qsizetype head)
{
    QScopedValueRollback requestedAnchor(m_requestedAnchor, anchor);
    QScopedValueRollback requestedHead(m_requestedHead, head);
    setSelectedRanges({TextRange::fromBounds(anchor, head)});
}

// Expects m_selection to hold the new value. The old ranges are repainted too, to remove their
// highlight or caret; their offsets may lie past the end of a text that has shrunk, and
// updateParagraphs clamps them.
void TextView::selectionDidChange(const QList<TextRange> &before)
{
    // selectionChanged is emitted for real changes alone, so a listener that sets the same
    // selection again does not loop.
    if (before == m_selection)
        return;
    for (const TextRange &range : before)
        updateParagraphs(range.location, range.end());
    for (const TextRange &range : std::as_const(m_selection))
        updateParagraphs(range.location, range.end());
    restartCaretBlink();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImQueryInput);
    Q_EMIT selectionChanged();
}

// Moves the selection along with an edit, whichever view made it: offsets before the edit
// stay, offsets after it move by the change in length, and offsets inside the replaced text
// stay where they were as far as the new text reaches (a pane whose whole text is replaced
// keeps its place rather than jumping to the end).
void TextView::followEdit(const TextEditInfo &info)
{
    if (!info.mask.testFlag(TextEditKind::characters)) {
        updateParagraphs(info.editedRange.location, info.editedRange.end());
        return;
    }
    const qsizetype location = info.editedRange.location;
    const qsizetype newLength = info.editedRange.length;
    // End of the replaced text as it was before the edit. Replacing 5 to 8 by one character
    // reports location 5, length 1 and a change of -2, so oldEnd is 5 + 1 + 2 = 8.
    const qsizetype oldEnd = location + newLength - info.changeInLength;
    // With that edit, offset 10 becomes 8, offset 7 is held at the new end 6 and offset 5 stays. A
    // caret exactly at an insertion point also stays in front of the new text; replaceCharacters
    // moves the carets of its own view afterwards.
    auto map = [&](qsizetype offset) {
        if (offset <= location)
            return offset;
        if (offset >= oldEnd)
            return offset + info.changeInLength;
        // A place kept inside new text may fall between the halves of a surrogate pair there;
        // typing at it would tear the pair apart.
        const qsizetype kept = std::min(offset, location + newLength);
        if (m_storage->characterAt(kept - 1).isHighSurrogate() && m_storage->characterAt(kept).isLowSurrogate())
            return kept - 1;
        return kept;
    };
    auto mapRanges = [&](const QList<TextRange> &ranges) {
        QList<TextRange> mapped;
        mapped.reserve(ranges.size());
        for (const TextRange &range : ranges)
            mapped.append(TextRange::fromBounds(map(range.location), map(range.end())));
        return mapped;
    };
    const QList<TextRange> before = m_selection;
    // Deleting the text between two carets puts them on the same offset, so the list is normalized
    // again and they merge.
    m_selection = normalizedRanges(mapRanges(m_selection), m_storage->length());
    m_anchor = std::clamp<qsizetype>(map(m_anchor), 0, m_storage->length());
    m_head = std::clamp<qsizetype>(map(m_head), 0, m_storage->length());
    // Anchor and head were mapped one by one to keep the direction of the selection. If merging
    // has changed the primary range they no longer fit it, and the head goes to its end.
    if (TextRange::fromBounds(m_anchor, m_head) != m_selection.first()) {
        m_anchor = m_selection.first().location;
        m_head = m_selection.first().end();
    }
    // A drag runs its own event loop in mouseMoveEvent, so the text can change before the drop.
    // Mapping the source ranges lets the move remove the right characters.
    if (!m_dragSource.isEmpty())
        m_dragSource = mapRanges(m_dragSource);
    // autoScroll measures from this origin at the next pointer move, so it has to follow the text
    // too.
    if (m_mouseSelecting)
        m_mouseOrigin = TextRange::fromBounds(map(m_mouseOrigin.location), map(m_mouseOrigin.end()));
    // A few rows are repainted whole; in a tall wrapped paragraph only the rows the layout
    // finds changed once it has laid out again what is in view.
    const qsizetype first = m_storage->lineAt(location);
    const qsizetype last = m_storage->lineAt(location + newLength);
    const QRectF touched = m_layout->paragraphsRect(first, last);
    if (first != last || touched.height() <= tallParagraphRows * m_layout->lineHeight())
        updateViewRect(touched.translated(textContainerOrigin()));
    else
        m_layout->ensureLayout(visibleRect().translated(-textContainerOrigin()));
    if (before != m_selection)
        selectionDidChange(before);
}

// Offers the selection for a middle-click paste where the platform has a selection clipboard. With
// nothing selected the previous offer stays, so a simple click does not wipe it.
void TextView::publishPrimarySelection()
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection())
        return;
    QList<TextRange> ranges;
    for (const TextRange &range : std::as_const(m_selection)) {
        if (!range.isEmpty())
            ranges.append(range);
    }
    if (!ranges.isEmpty())
        clipboard->setMimeData(new TextSelectionMimeData(m_storage, ranges), QClipboard::Selection);
}

// --- Text navigation ------------------------------------------------------------------------------

// The grapheme cluster boundary after (or before) `offset`; a line break is a character of
// its own.
qsizetype TextView::characterBoundary(qsizetype offset, bool forward) const
{
    const qsizetype length = m_storage->length();
    if (forward ? offset >= length : offset <= 0)
        return forward ? length : 0;
    const TextRange content = m_storage->lineContentRange(m_storage->lineAt(offset));
    // Clusters are sought within one line. At its edge the step is a single unit, the line break:
    // in "ab\ncd" forward from 2 gives 3 and backward from 3 gives 2.
    if (forward ? offset >= content.end() : offset <= content.location)
        return forward ? offset + 1 : offset - 1;
    // The finder sees at most 256 units on either side, cut at the line's content, and its
    // positions count from the start of that window. If it finds no boundary, the edge of the
    // window is the answer.
    const qsizetype from = std::max(content.location, offset - boundaryReach);
    const qsizetype to = std::min(content.end(), offset + boundaryReach);
    const QString window = m_storage->substring(TextRange::fromBounds(from, to)).value_or(QString());
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, window);
    finder.setPosition(offset - from);
    const qsizetype found = forward ? finder.toNextBoundary() : finder.toPreviousBoundary();
    if (found < 0)
        return forward ? to : from;
    return from + found;
}

qsizetype TextView::nextCharacter(qsizetype offset) const
{
    return characterBoundary(offset, true);
}

qsizetype TextView::previousCharacter(qsizetype offset) const
{
    return characterBoundary(offset, false);
}

// Steps over one code point, not a whole cluster. Backspace relies on that: after an e with a
// separate combining accent it takes the accent and leaves the e.
qsizetype TextView::previousCodePoint(qsizetype offset) const
{
    if (offset <= 0)
        return 0;
    int units = 1;
    codePointBefore(*m_storage, offset, &units);
    return offset - units;
}

// Skips what is not a word and then the word itself: in " foo bar" offset 0 goes to 4, and 4 goes
// to 8. Line breaks are skipped like other separators. With no word ahead the end of the text is
// the answer.
qsizetype TextView::wordEndAfter(qsizetype offset) const
{
    const qsizetype length = m_storage->length();
    int units = 1;
    while (offset < length && !isWordCharacter(codePointAt(*m_storage, offset, &units)))
        offset += units;
    while (offset < length && isWordCharacter(codePointAt(*m_storage, offset, &units)))
        offset += units;
    return offset;
}

// The reverse walk, first over separators and then over the word: in "foo, " offset 5 goes to 0.
qsizetype TextView::wordStartBefore(qsizetype offset) const
{
    int units = 1;
    while (offset > 0 && !isWordCharacter(codePointBefore(*m_storage, offset, &units)))
        offset -= units;
    while (offset > 0 && isWordCharacter(codePointBefore(*m_storage, offset, &units)))
        offset -= units;
    return offset;
}

// The word, run of blanks or single character a double click at `offset` selects.
TextRange TextView::wordRangeAt(qsizetype offset) const
{
    const qsizetype length = m_storage->length();
    if (length == 0)
        return {};
    offset = std::clamp<qsizetype>(offset, 0, length);
    // Beyond the end of a line the click is about the line's last character.
    if ((offset == length || m_storage->characterAt(offset) == u'\n') && offset > 0
        && m_storage->characterAt(offset - 1) != u'\n')
        offset = previousCodePoint(offset);
    // Reached for a click on the empty last line after a final line break, where there is no
    // character to select.
    if (offset >= length)
        return TextRange{offset, 0};
    int units = 1;
    const char32_t c = codePointAt(*m_storage, offset, &units);
    if (c == U'\n')
        return TextRange{offset, 1};
    auto blank = [](char32_t value) { return value == U' ' || value == U'\t'; };
    // The first character decides how far the selection spreads: in "foo  bar" a click on a letter
    // of foo takes 0 to 3 and one on a blank takes 3 to 5.
    auto sameKind = [&](char32_t value) { return isWordCharacter(c) ? isWordCharacter(value) : blank(value); };
    // Punctuation and symbols are selected alone, as one grapheme cluster.
    if (!isWordCharacter(c) && !blank(c))
        return TextRange::fromBounds(offset, nextCharacter(offset));
    qsizetype start = offset;
    qsizetype end = offset;
    while (start > 0 && sameKind(codePointBefore(*m_storage, start, &units)))
        start -= units;
    while (end < length && sameKind(codePointAt(*m_storage, end, &units)))
        end += units;
    return TextRange::fromBounds(start, end);
}

// The paragraph with its line break, which the last line does not have: in "ab\ncd" offset 1 gives
// 0 to 3 and offset 4 gives 3 to 5.
TextRange TextView::paragraphRangeAt(qsizetype offset) const
{
    const qsizetype line = m_storage->lineAt(std::clamp<qsizetype>(offset, 0, m_storage->length()));
    const TextRange content = m_storage->lineContentRange(line);
    const bool hasNewline = line + 1 < m_storage->lineCount();
    return TextRange{content.location, content.length + (hasNewline ? 1 : 0)};
}

TextRange TextView::granularRange(qsizetype offset, Granularity granularity) const
{
    switch (granularity) {
    case Granularity::word:
        return wordRangeAt(offset);
    case Granularity::paragraph:
        return paragraphRangeAt(offset);
    case Granularity::character:
        break;
    }
    // Characters have no extent here, so an empty range at the offset lets autoScroll treat the
    // three granularities alike.
    return TextRange{offset, 0};
}

// --- Movement -----------------------------------------------------------------------------------

qsizetype TextView::verticalTarget(qsizetype from, qsizetype rows)
{
    const QRectF caret = m_layout->caretRect(from);
    // The column is taken at the first vertical move and then kept, so going through a short line
    // does not lose it.
    if (!m_goalX)
        m_goalX = caret.left();
    const qreal lineHeight = m_layout->lineHeight();
    // Aims at the middle of the target row. At a line height of 20, one row up from the first
    // gives 0 - 20 + 10 = -10, which is above the text and leads to offset 0; below the last row
    // the answer is the end of the text.
    const qreal y = caret.top() + qreal(rows) * lineHeight + lineHeight / 2;
    if (y < 0)
        return 0;
    if (y >= qreal(m_layout->rowCount()) * lineHeight)
        return m_storage->length();
    return m_layout->offsetForPoint(QPointF(*m_goalX, y));
}

// Finds where a movement leads from one offset and leaves the selection alone. rows matters for
// line and page movements, and going up passes it negated. Those cases may set m_goalX through
// verticalTarget.
qsizetype TextView::movedOffset(qsizetype from, Movement movement, qsizetype rows)
{
    const qsizetype length = m_storage->length();
    switch (movement) {
    case Movement::backward:
        return previousCharacter(from);
    case Movement::forward:
        return nextCharacter(from);
    case Movement::wordBackward:
        return wordStartBefore(from);
    case Movement::wordForward:
        return wordEndAfter(from);
    case Movement::lineUp:
    case Movement::pageUp:
        return verticalTarget(from, -rows);
    case Movement::lineDown:
    case Movement::pageDown:
        return verticalTarget(from, rows);
    // Home goes to the start of the wrapped row, and a second press from there goes on to the
    // start of the paragraph.
    case Movement::lineStart: {
        const qsizetype rowStart = m_layout->lineFragmentForOffset(from).range.location;
        const qsizetype paragraphStart = m_storage->lineContentRange(m_storage->lineAt(from)).location;
        return from == rowStart && rowStart != paragraphStart ? paragraphStart : rowStart;
    }
    // End works by rows in the same way. With a row of plain letters from 0 to 10 in a paragraph
    // ending at 25, the first press stops at 9 and the next goes to 25. The max keeps End from
    // moving the caret back.
    case Movement::lineEnd: {
        const TextRange row = m_layout->lineFragmentForOffset(from).range;
        const qsizetype contentEnd = m_storage->lineContentRange(m_storage->lineAt(from)).end();
        // A row that wraps ends before its last character: after it the caret would stand
        // at the start of the next row.
        const qsizetype rowEnd = row.end() >= contentEnd ? contentEnd : previousCharacter(row.end());
        return from == rowEnd && rowEnd != contentEnd ? contentEnd : std::max(rowEnd, from);
    }
    case Movement::paragraphBackward: {
        const qsizetype line = m_storage->lineAt(from);
        const qsizetype start = m_storage->lineStart(line);
        return from > start || line == 0 ? start : m_storage->lineStart(line - 1);
    }
    // Stops at the end of a paragraph, before its line break, where paragraphBackward stops at
    // starts. From one end it goes to the next, and on the last line it stays at the end.
    case Movement::paragraphForward: {
        const qsizetype line = m_storage->lineAt(from);
        const qsizetype end = m_storage->lineContentRange(line).end();
        return from < end || line + 1 >= m_storage->lineCount() ? end : m_storage->lineContentRange(line + 1).end();
    }
    case Movement::documentStart:
        return 0;
    case Movement::documentEnd:
        return length;
    }
    return from;
}

// Undo grouping is ended first, so typing before and after a move is undone separately. The target
// is computed from the present selection, then set and scrolled into view.
void TextView::moveSelection(Movement movement, bool extendSelection)
{
    closeOpenStep();
    if (m_undoManager)
        m_undoManager->breakCoalescing();
    const bool vertical = movesVertically(movement);
    if (!vertical)
        m_goalX.reset();
    qsizetype rows = 1;
    if (movement == Movement::pageUp || movement == Movement::pageDown) {
        const qreal lineHeight = m_layout->lineHeight();
        // Pages overlap by one row: a viewport 600 high with rows of 20 holds 30, so the caret
        // moves 29 rows and the bar 580. A very low viewport still moves one row.
        rows = std::max<qsizetype>(1, qsizetype(viewport()->height() / lineHeight) - 1);
        QScrollBar *bar = verticalScrollBar();
        const int step = int(qreal(rows) * lineHeight);
        bar->setValue(bar->value() + (movement == Movement::pageUp ? -step : step));
    }
    if (extendSelection) {
        // The head moves while the anchor stays. Further carets are dropped, because setSelection
        // hands over a single range.
        const qsizetype head = movedOffset(m_head, movement, rows);
        // setSelection clears the goal column, so it is saved here; without that, a vertical move
        // would take the column anew from each row it reaches.
        const std::optional<qreal> keptGoal = m_goalX;
        setSelection(m_anchor, head);
        if (vertical)
            m_goalX = keptGoal;
        publishPrimarySelection();
    } else {
        const TextRange primary = m_selection.first();
        const bool collapsed = m_selection.size() == 1 && primary.isEmpty();
        qsizetype target;
        // Left and Right on a selection go to its edge on that side and no further: from 4 to 9,
        // Left gives 4 and Right gives 9. Several carets collapse onto the first range in the same
        // way.
        if (!collapsed && (movement == Movement::backward || movement == Movement::forward)) {
            target = movement == Movement::backward ? primary.location : primary.end();
        } else {
            // Other movements start from the edge they head towards, so Up from a selection over
            // several rows counts from its first row.
            const qsizetype from = collapsed ? m_head : (movesBackward(movement) ? primary.location : primary.end());
            target = movedOffset(from, movement, rows);
        }
        const std::optional<qreal> keptGoal = m_goalX;
        setSelection(target, target);
        if (vertical)
            m_goalX = keptGoal;
    }
    scrollRangeToVisible(TextRange{m_head, 0});
}

void TextView::moveLeft()
{
    moveSelection(Movement::backward, false);
}

void TextView::moveRight()
{
    moveSelection(Movement::forward, false);
}

void TextView::moveUp()
{
    moveSelection(Movement::lineUp, false);
}

void TextView::moveDown()
{
    moveSelection(Movement::lineDown, false);
}

void TextView::selectAll()
{
    closeOpenStep();
    if (m_undoManager)
        m_undoManager->breakCoalescing();
    setSelection(0, m_storage->length());
    publishPrimarySelection();
}

void TextView::selectWordAt(qsizetype offset)
{
    const TextRange word = wordRangeAt(offset);
    setSelection(word.location, word.end());
}

void TextView::selectParagraphAt(qsizetype offset)
{
    const TextRange paragraph = paragraphRangeAt(offset);
    setSelection(paragraph.location, paragraph.end());
}

// --- Editing --------------------------------------------------------------------------------------

bool TextView::shouldChangeText(TextRange range, const QString &replacement)
{
    return shouldChangeTextInRanges({range}, {replacement});
}

// Has to come before the storage is edited, because registerUndo reads the old text from it. A
// caller that gets true is expected to make the change, since the undo step is already recorded.
bool TextView::shouldChangeTextInRanges(const QList<TextRange> &ranges, const QStringList &replacements)
{
    if (!m_editable)
        return false;
    registerUndo(ranges, replacements);
    return true;
}

void TextView::didChangeText()
{
    Q_EMIT textChanged();
}

// Nothing is recorded during an undo or redo, because revert registers the opposite step itself,
// nor when a range does not fit the text.
void TextView::registerUndo(const QList<TextRange> &ranges, const QStringList &replacements)
{
    if (!m_undoManager || !m_undoManager->isUndoRegistrationEnabled() || m_undoManager->isUndoing()
        || m_undoManager->isRedoing() || ranges.size() != replacements.size())
        return;
    std::vector<qsizetype> order(size_t(ranges.size()));
    std::iota(order.begin(), order.end(), 0);
    // The shift below adds up from front to back, so the ranges are taken in text order whatever
    // order the caller used.
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return ranges[a].location < ranges[b].location; });

    auto step = std::make_shared<EditStep>();
    qsizetype shift = 0;
    for (const qsizetype index : order) {
        const TextRange range = ranges[index];
        if (!range.fitsIn(m_storage->length()))
            return;
        const QString &replacement = replacements[index];
        // Stored ranges describe the text after the change. Replacing 2 to 5 by one character and
        // inserting three at 10 stores 2 to 3 and, with a shift of -2, 8 to 11.
        step->replacements.emplace_back(TextRange{range.location + shift, replacement.size()},
                                        m_storage->substring(range).value_or(QString()));
        shift += replacement.size() - range.length;
    }
    step->selectionBefore = m_selection;
    step->selectionAfter = m_selection;

    // The selection the change leaves is known only once the command that made it is done;
    // until then every selection change lands in the step.
    m_openStep = step;
    // The step is let go by a queued call, once control is back in the event loop. The flag keeps
    // several changes within one event from posting more than one such call.
    if (!m_closeStepPosted) {
        m_closeStepPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_closeStepPosted = false;
                m_openStep.reset();
            },
            Qt::QueuedConnection);
    }

    // The action shares the step object with m_openStep, so a selection recorded later shows up in
    // the history entry too. Storage and view are held by QPointer, which turns null when they are
    // destroyed.
    auto action = [storage = QPointer<TextStorage>(m_storage), undoManager = m_undoManager,
                   origin = QPointer<TextView>(this), step] { revert(storage, undoManager, origin, step); };
    // Typed text and plain deletions are offered for merging with the step before; other commands
    // get a step of their own.
    if (m_typing)
        m_undoManager->registerCoalescingUndo(this, std::move(action));
    else
        m_undoManager->registerUndo(std::move(action));
}

void TextView::closeOpenStep()
{
    m_openStep.reset();
}

// Puts back the text a step replaced and the selection from before it, and registers the
// step that does it again. It works on the storage, not on the view that made the change, so
// that the shared history still works after that pane is gone.
void TextView::revert(const QPointer<TextStorage> &storage, const QPointer<UndoManager> &undoManager,
                      const QPointer<TextView> &origin, const std::shared_ptr<EditStep> &step)
{
    if (!storage)
        return;
    // The opposite step swaps the two selections and takes the text about to be overwritten, so
    // undo and redo run through this same function in turn.
    auto inverse = std::make_shared<EditStep>();
    inverse->selectionBefore = step->selectionAfter;
    inverse->selectionAfter = step->selectionBefore;
    qsizetype shift = 0;
    // The ranges are checked before the first edit, so a step that does not fit leaves the text
    // untouched.
    for (const auto &[range, text] : step->replacements) {
        // A history that outlived a wholesale replacement of the text no longer matches it.
        if (!range.fitsIn(storage->length()) || splitsSurrogatePair(*storage, range.location)
            || splitsSurrogatePair(*storage, range.end()))
            return;
        // Same running shift as in registerUndo: undoing 2 to 3 with three old characters and 8 to
        // 11 with none gives the inverse ranges 2 to 5 and 10 to 10, the places of the first
        // change.
        inverse->replacements.emplace_back(TextRange{range.location + shift, text.size()},
                                           storage->substring(range).value_or(QString()));
        shift += text.size() - range.length;
    }
    // The view that runs the undo wins if it shows the same storage. Otherwise it is the view that
    // made the change, which may be gone and leave null.
    TextView *view = activeUndoView && activeUndoView->m_storage == storage ? activeUndoView : origin.data();
    {
        std::optional<QScopedValueRollback<bool>> quiet;
        if (view)
            quiet.emplace(view->m_typing, false);
        storage->beginEditing();
        for (auto it = step->replacements.rbegin(); it != step->replacements.rend(); ++it)
            (void)storage->replaceCharacters(it->first, it->second);
        storage->endEditing();
    }
    if (undoManager)
        undoManager->registerUndo([=] { revert(storage, undoManager, origin, inverse); });
    if (view) {
        QList<TextRange> selection = step->selectionBefore;
        for (TextRange &range : selection) {
            const qsizetype length = storage->length();
            qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
            qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
            start -= splitsSurrogatePair(*storage, start) ? 1 : 0;
            end += splitsSurrogatePair(*storage, end) ? 1 : 0;
            range = TextRange::fromBounds(start, end);
        }
        view->setSelectedRanges(selection);
        view->scrollRangeToVisible(view->selectedRange());
        view->didChangeText();
    }
}

bool TextView::replaceCharacters(TextRange range, const QString &text, const QString &actionName)
{
    return replaceCharacters(QList<TextRange>{range}, QStringList{text}, actionName);
}

// Commands of this view change text through here, undo and redo aside. The whole request is
// refused, and the text left alone, if the view is read-only, the lists differ in length, a range
// lies outside the text or two ranges overlap. Afterwards a caret stands behind each replacement;
// a caller that wants another selection sets it after the call.
bool TextView::replaceCharacters(const QList<TextRange> &ranges, const QStringList &texts, const QString &actionName)
{
    if (ranges.isEmpty() || ranges.size() != texts.size())
        return false;
    std::vector<qsizetype> order(size_t(ranges.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return ranges[a].location < ranges[b].location; });
    QList<TextRange> sortedRanges;
    QStringList sortedTexts;
    const qsizetype length = m_storage->length();
    for (const qsizetype index : order) {
        const TextRange range = ranges[index];
        if (!range.fitsIn(length) || (!sortedRanges.isEmpty() && range.location < sortedRanges.last().end()))
            return false;
        sortedRanges.append(range);
        sortedTexts.append(texts[index]);
    }
    if (!shouldChangeTextInRanges(sortedRanges, sortedTexts))
        return false;

    m_storage->beginEditing();
    // Going from the back keeps the earlier ranges valid: with inserts at 0 and 5, doing 0 first
    // would move the second place.
    for (qsizetype i = sortedRanges.size() - 1; i >= 0; --i)
        (void)m_storage->replaceCharacters(sortedRanges[i], sortedTexts[i]);
    m_storage->endEditing();

    QList<TextRange> carets;
    qsizetype shift = 0;
    for (qsizetype i = 0; i < sortedRanges.size(); ++i) {
        // Two characters inserted at 0 and at 5 leave carets at 2 and at 5 + 2 + 2 = 9.
        carets.append(TextRange{sortedRanges[i].location + shift + sortedTexts[i].size(), 0});
        shift += sortedTexts[i].size() - sortedRanges[i].length;
    }
    setSelectedRanges(carets);
    didChangeText();
    if (m_undoManager && !actionName.isEmpty())
        m_undoManager->setActionName(actionName);
    return true;
}

QString TextView::normalizedLineBreaks(const QString &text)
{
    if (!text.contains(u'\r'))
        return text;
    QString result = text;
    // The pair goes first; replacing single carriage returns before it would make two breaks out
    // of one.
    result.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    result.replace(u'\r', u'\n');
    return result;
}

void TextView::insertText(const QString &text)
{
    insertText(text, TextRange{notFound, 0});
}

// Typing, input method commits, Return and Tab arrive here. The typing flag is set for the length
// of the call, so registerUndo offers the step for merging. With several carets the same text goes
// to each.
void TextView::insertText(const QString &text, TextRange replacementRange)
{
    if (!m_editable)
        return;
    const QString normalized = normalizedLineBreaks(text);
    const QList<TextRange> targets =
        replacementRange.location == notFound ? m_selection : QList<TextRange>{replacementRange};
    QScopedValueRollback typing(m_typing, true);
    if (replaceCharacters(targets, QStringList(targets.size(), normalized), tr("Typing")))
        scrollRangeToVisible(TextRange{m_head, 0});
}

void TextView::insertNewline()
{
    insertText(QStringLiteral("\n"));
}

void TextView::insertTab()
{
    insertText(QStringLiteral("\t"));
}

void TextView::insertBacktab()
{
}

// If anything is selected, the selected ranges go and bare carets are left out; otherwise
// rangeForCaret says what a caret removes. typing decides between merging with typed text and a
// step of its own.
void TextView::deleteRanges(const std::function<TextRange(qsizetype caret)> &rangeForCaret, bool typing)
{
    if (!m_editable)
        return;
    const bool anySelected =
        std::any_of(m_selection.begin(), m_selection.end(), [](const TextRange &r) { return !r.isEmpty(); });
    QList<TextRange> targets;
    for (const TextRange &range : std::as_const(m_selection)) {
        const TextRange target = anySelected ? range : rangeForCaret(range.location);
        if (!target.isEmpty())
            targets.append(target);
    }
    // Must stop here: normalizedRanges turns an empty list into a caret at 0, so Backspace with
    // nothing to delete would send the caret to the start and record an empty undo step.
    if (targets.isEmpty())
        return;
    // Several carets can reach for the same text. Deleting a word back from 3 and from 5 in
    // "abcde" gives 0 to 3 and 0 to 5, which replaceCharacters would refuse as overlapping; merged
    // they are 0 to 5.
    targets = normalizedRanges(targets, m_storage->length());
    QScopedValueRollback typingFlag(m_typing, typing);
    if (replaceCharacters(targets, QStringList(targets.size(), QString()), typing ? tr("Typing") : tr("Delete")))
        scrollRangeToVisible(TextRange{m_head, 0});
}

void TextView::deleteBackward()
{
    deleteRanges([this](qsizetype caret) { return TextRange::fromBounds(previousCodePoint(caret), caret); }, true);
}

// Removes a whole grapheme cluster, unlike deleteBackward, since taking just the base letter would
// leave its combining marks on the text before.
void TextView::deleteForward()
{
    deleteRanges([this](qsizetype caret) { return TextRange::fromBounds(caret, nextCharacter(caret)); }, true);
}

void TextView::deleteWordBackward()
{
    closeOpenStep();
    if (m_undoManager)
        m_undoManager->breakCoalescing();
    deleteRanges([this](qsizetype caret) { return TextRange::fromBounds(wordStartBefore(caret), caret); }, false);
}

void TextView::deleteWordForward()
{
    closeOpenStep();
    if (m_undoManager)
        m_undoManager->breakCoalescing();
    deleteRanges([this](qsizetype caret) { return TextRange::fromBounds(caret, wordEndAfter(caret)); }, false);
}

// --- Clipboard ----------------------------------------------------------------------------------

QString TextView::textForRanges(const QList<TextRange> &ranges) const
{
    // Bare carets add no blank lines. Several pieces are joined by a line break, the form that
    // insertReplacingSelection can hand out again to as many carets.
    QStringList parts;
    for (const TextRange &range : ranges) {
        if (!range.isEmpty())
            parts.append(m_storage->substring(range).value_or(QString()));
    }
    return parts.join(QLatin1Char('\n'));
}

void TextView::copy()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

// Copies before it deletes, because replaceCharacters leaves bare carets where the selection was.
void TextView::cut()
{
    if (!m_editable || selectedText().isEmpty())
        return;
    closeOpenStep();
    copy();
    QList<TextRange> targets;
    for (const TextRange &range : std::as_const(m_selection)) {
        if (!range.isEmpty())
            targets.append(range);
    }
    if (replaceCharacters(targets, QStringList(targets.size(), QString()), tr("Cut")))
        scrollRangeToVisible(TextRange{m_head, 0});
}

// Several carets take one line of the pasted text each when the counts agree, as a column of
// text copied from several carets comes back; otherwise each gets the whole text.
void TextView::insertReplacingSelection(const QString &text, const QString &actionName)
{
    if (!m_editable || text.isEmpty())
        return;
    closeOpenStep();
    QStringList texts(m_selection.size(), text);
    if (m_selection.size() > 1) {
        // Two carets and "a\nb" give a to the first and b to the second. A trailing break counts
        // as one more, empty, line, so "a\nb\n" goes whole to both.
        const QStringList lines = text.split(QLatin1Char('\n'));
        if (lines.size() == m_selection.size())
            texts = lines;
    }
    if (replaceCharacters(m_selection, texts, actionName))
        scrollRangeToVisible(TextRange{m_head, 0});
}

void TextView::paste()
{
    insertReplacingSelection(normalizedLineBreaks(QGuiApplication::clipboard()->text(QClipboard::Clipboard)), tr("Paste"));
}

// Inserts at the clicked place and leaves the selected text in the document, unlike paste, which
// replaces it.
void TextView::pasteSelectionClipboard(qsizetype offset)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!m_editable || !clipboard->supportsSelection())
        return;
    const QString text = normalizedLineBreaks(clipboard->text(QClipboard::Selection));
    if (text.isEmpty())
        return;
    closeOpenStep();
    if (replaceCharacters(TextRange{std::clamp<qsizetype>(offset, 0, m_storage->length()), 0}, text, tr("Paste")))
        scrollRangeToVisible(TextRange{m_head, 0});
}

void TextView::undo()
{
    replayHistory(&UndoManager::undo);
}

void TextView::redo()
{
    replayHistory(&UndoManager::redo);
}

// The open step is closed first, so the selection that the replay restores is not written into it.
// activeUndoView points here for the length of the call, where revert reads it, and gets its
// former value back on return.
void TextView::replayHistory(void (UndoManager::*replay)())
{
    if (!m_undoManager || !m_editable)
        return;
    closeOpenStep();
    QScopedValueRollback active(activeUndoView, this);
    (m_undoManager->*replay)();
}

// Items that change text are disabled in a read-only view, which leaves Copy and Select All. The
// menu is a child of the view; contextMenuEvent has it deleted on closing.
QMenu *TextView::createContextMenu()
{
    auto *menu = new QMenu(this);
    const bool hasSelection = !selectedText().isEmpty();
    auto add = [&](const QString &title, QKeySequence::StandardKey key, bool enabled, void (TextView::*slot)()) {
        QAction *action = menu->addAction(title, this, slot);
        action->setShortcut(QKeySequence(key));
        action->setEnabled(enabled);
    };
    add(tr("&Undo"), QKeySequence::Undo, m_editable && m_undoManager && m_undoManager->canUndo(), &TextView::undo);
    add(tr("&Redo"), QKeySequence::Redo, m_editable && m_undoManager && m_undoManager->canRedo(), &TextView::redo);
    menu->addSeparator();
    add(tr("Cu&t"), QKeySequence::Cut, m_editable && hasSelection, &TextView::cut);
    add(tr("&Copy"), QKeySequence::Copy, hasSelection, &TextView::copy);
    add(tr("&Paste"), QKeySequence::Paste, m_editable && !QGuiApplication::clipboard()->text().isEmpty(), &TextView::paste);
    // Needs a selection, and then deleteForward removes the selected text and not the next
    // character.
    add(tr("Delete"), QKeySequence::Delete, m_editable && hasSelection, &TextView::deleteForward);
    menu->addSeparator();
    add(tr("Select All"), QKeySequence::SelectAll, m_storage->length() > 0, &TextView::selectAll);
    return menu;
}

// --- Geometry and scrolling ----------------------------------------------------------------------

QPointF TextView::contentOffset() const
{
    // The distance between view and viewport coordinates: with the vertical bar at 100, a row at
    // view position 125 is drawn at 25.
    return QPointF(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRectF TextView::visibleRect() const
{
    return QRectF(contentOffset(), QSizeF(viewport()->size()));
}

TextRange TextView::visibleCharacterRange() const
{
    return m_layout->characterRangeForRect(visibleRect().translated(-textContainerOrigin()));
}

qsizetype TextView::characterIndexForInsertion(const QPointF &point) const
{
    return m_layout->offsetForPoint(point - textContainerOrigin());
}

QRectF TextView::caretRectForOffset(qsizetype offset) const
{
    return m_layout->caretRect(offset).translated(textContainerOrigin());
}

QPointF TextView::viewportToView(const QPointF &point) const
{
    return point + contentOffset();
}

QPointF TextView::viewToViewport(const QPointF &point) const
{
    return point - contentOffset();
}

// Scroll bars hold whole numbers and keep them inside their range, so the position reached can
// differ from the one asked for. Callers compare the bars before and after to see whether anything
// moved.
void TextView::scrollToPoint(const QPointF &point)
{
    horizontalScrollBar()->setValue(int(std::round(point.x())));
    verticalScrollBar()->setValue(int(std::round(point.y())));
}

// Laying out what comes into view may correct the height of rows above the target, which
// moves it; a few passes settle it.
void TextView::scrollRangeToVisible(TextRange range)
{
    for (int pass = 0; pass < 4; ++pass) {
        QRectF target = m_layout->boundingRect(range).translated(textContainerOrigin());
        target.setWidth(std::max<qreal>(target.width(), 1));
        // The first and last rows come into view with the inset that frames them.
        const qreal textBottom = m_layout->usedSize().height() + m_inset.height();
        if (target.top() <= m_inset.height() + 0.5)
            target.setTop(0);
        if (target.bottom() >= textBottom - 0.5)
            target.setBottom(textBottom + m_inset.height());
        const QRectF visible = visibleRect();
        qreal x = visible.left();
        qreal y = visible.top();
        // The top edge wins when it lies above the view or the target is taller than the view.
        // Otherwise the view moves just far enough: showing 100 to 500, a target ending at 620
        // scrolls it to 220.
        if (target.top() < visible.top() || target.height() > visible.height())
            y = target.top();
        else if (target.bottom() > visible.bottom())
            y = target.bottom() - visible.height();
        if (!wrapsLines()) {
            if (target.left() < visible.left())
                x = target.left() - m_inset.width();
            else if (target.right() > visible.right())
                x = target.right() - visible.width() + m_inset.width();
        }
        const QPoint before(horizontalScrollBar()->value(), verticalScrollBar()->value());
        scrollToPoint(QPointF(std::max<qreal>(x, 0), std::max<qreal>(y, 0)));
        const QPoint after(horizontalScrollBar()->value(), verticalScrollBar()->value());
        // The bars stand still when the target is in view or their range is used up, and further
        // passes would change nothing.
        if (after == before)
            break;
        m_layout->ensureLayout(visibleRect().translated(-textContainerOrigin()));
    }
}

// Centres on the start of the first range, not on the whole selection, and repeats because laying
// out the new area may move the caret. Near the top the position is held at 0. Sideways it moves
// if the caret is out of view.
void TextView::centerSelectionInVisibleArea()
{
    for (int pass = 0; pass < 4; ++pass) {
        const QRectF caret = caretRectForOffset(selectedRange().location);
        const QRectF visible = visibleRect();
        const QPoint before(horizontalScrollBar()->value(), verticalScrollBar()->value());
        qreal x = visible.left();
        if (!wrapsLines() && (caret.left() < visible.left() || caret.right() > visible.right()))
            x = caret.left() - visible.width() / 2;
        scrollToPoint(QPointF(std::max<qreal>(x, 0), std::max<qreal>(caret.center().y() - visible.height() / 2, 0)));
        const QPoint after(horizontalScrollBar()->value(), verticalScrollBar()->value());
        if (after == before)
            break;
        m_layout->ensureLayout(visibleRect().translated(-textContainerOrigin()));
    }
}

// Works from the layout's present size, so it is called again after a change of font, inset,
// wrapping or extent. A text 1000 high with an inset of 5 in a viewport of 400 scrolls from 0 to
// 610.
void TextView::updateScrollBars()
{
    const QSizeF used = m_layout->usedSize();
    const QSize area = viewport()->size();
    const qreal lineHeight = m_layout->lineHeight();
    const qreal height = used.height() + 2 * m_inset.height();
    // Room for the caret after the longest line.
    const qreal width = wrapsLines() ? area.width() : used.width() + 2 * m_inset.width() + m_layout->spaceWidth();
    QScrollBar *vertical = verticalScrollBar();
    vertical->setRange(0, std::max(0, int(std::ceil(height)) - area.height()));
    vertical->setPageStep(area.height());
    vertical->setSingleStep(std::max(1, int(lineHeight)));
    QScrollBar *horizontal = horizontalScrollBar();
    horizontal->setRange(0, std::max(0, int(std::ceil(width)) - area.width()));
    horizontal->setPageStep(area.width());
    horizontal->setSingleStep(std::max(1, int(m_layout->spaceWidth() * 4)));
}

// The container follows the view's width whether or not lines wrap, so that turning wrapping
// on lays the text out once, at the right width.
void TextView::updateWrapWidth()
{
    // A viewport 800 wide with an inset of 5 leaves 790. The floor of 40 keeps a very narrow view
    // from asking for a zero or negative width.
    m_layout->setContainerWidth(std::max<qreal>(40, viewport()->width() - 2 * m_inset.width()));
}

// Positions are worked out anew from the bars, so the viewport is repainted in full and the
// distances go unused. The input method is told because the rectangles it asks for are relative to
// the widget and have moved with the text.
void TextView::scrollContentsBy(int dx, int dy)
{
    Q_UNUSED(dx)
    Q_UNUSED(dy)
    viewport()->update();
    if (hasFocus())
        QGuiApplication::inputMethod()->update(Qt::ImCursorRectangle | Qt::ImAnchorRectangle);
}

// --- Display -----------------------------------------------------------------------------------

void TextView::updateViewRect(const QRectF &viewRect, bool wholeRows)
{
    // Edges are rounded outwards, so no partly covered pixel is missed: 10.4 to 30.2 becomes top
    // 10 and height 31 - 10 + 1 = 22. With wholeRows the horizontal extent is ignored, which is
    // why callers may pass a width of 1.
    const QRectF inViewport = viewRect.translated(-contentOffset());
    const int top = int(std::floor(inViewport.top()));
    const int height = int(std::ceil(inViewport.bottom())) - top + 1;
    const QRect area = wholeRows ? QRect(0, top, viewport()->width(), height)
                                 : QRect(int(std::floor(inViewport.left())), top,
                                         int(std::ceil(inViewport.width())) + 1, height);
    const QRect visible = area.intersected(viewport()->rect());
    if (visible.isEmpty())
        return;
    // What the paint under way covers needs no second paint.
    if (!m_paintArea.isEmpty()) {
        // Layout work during a paint can report changed rows. Asking again for the area being
        // painted could set off one paint after another, so just the rest is requested.
        const QRegion rest = QRegion(visible).subtracted(m_paintArea);
        if (!rest.isEmpty())
            viewport()->update(rest);
        return;
    }
    viewport()->update(visible);
}

// The offsets may come from before an edit, so they are clamped to the present text and put in
// order before the storage is asked for their lines.
void TextView::updateParagraphs(qsizetype firstOffset, qsizetype lastOffset)
{
    const qsizetype length = m_storage->length();
    firstOffset = std::clamp<qsizetype>(firstOffset, 0, length);
    lastOffset = std::clamp<qsizetype>(lastOffset, firstOffset, length);
    const qsizetype first = m_storage->lineAt(firstOffset);
    const qsizetype last = m_storage->lineAt(lastOffset);
    QRectF rows = m_layout->paragraphsRect(first, last);
    if (rows.height() > tallParagraphRows * m_layout->lineHeight()) {
        // In a tall wrapped paragraph, only the rows from the first offset to the last.
        const qreal top = m_layout->caretRect(firstOffset).top();
        rows = QRectF(0, top, 1, m_layout->caretRect(lastOffset).bottom() - top);
    }
    updateViewRect(rows.translated(textContainerOrigin()));
}

// Runs at each blink, so it marks little: a strip two points wider on either side than the caret,
// which leaves room for the shift made by alignedCaretRect. While composing, the paragraph with
// the composed text is repainted too, as its caret stands elsewhere.
void TextView::updateCarets()
{
    if (!drawsCaret())
        return;
    for (const TextRange &range : std::as_const(m_selection)) {
        if (range.isEmpty())
            updateViewRect(caretRectForOffset(range.location).adjusted(-2, 0, 2, 0), false);
    }
    if (m_layout->preeditOffset() >= 0)
        updateParagraphs(m_layout->preeditOffset(), m_layout->preeditOffset());
}

bool TextView::drawsCaret() const
{
    return m_editable && hasFocus();
}

// Shows the caret at once and starts the blink afresh, so it stays visible while the user types or
// moves. The flash time covers on and off together: 1000 ms gives a tick every 500. At 0 or below
// the timer stays off and the caret is steady.
void TextView::restartCaretBlink()
{
    m_caretOn = true;
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    if (drawsCaret() && flashTime > 0)
        m_blinkTimer.start(flashTime / 2, this);
    else
        m_blinkTimer.stop();
    updateCarets();
}

QRectF TextView::alignedCaretRect(const QRectF &rect) const
{
    // A caret between device pixels is drawn blurred; on a 2x screen one point is two pixels.
    const qreal ratio = devicePixelRatioF();
    // Rounded to whole device pixels but at least one: a ratio of 1.5 gives 2 pixels, or 1.33
    // points.
    const qreal width = std::max<qreal>(1, std::round(ratio)) / ratio;
    const qreal x = std::round(rect.left() * ratio) / ratio;
    const qreal y = std::round(rect.top() * ratio) / ratio;
    return QRectF(x, y, width, std::round(rect.height() * ratio) / ratio);
}

void TextView::drawBackground(QPainter &painter, const QRectF &rect)
{
    painter.fillRect(rect, m_backgroundColor);
}

// Nothing is drawn in the off phase; the background filled earlier in the same paint is what makes
// the caret vanish.
void TextView::drawInsertionPoint(QPainter &painter, const QRectF &rect, const QColor &color, bool turnedOn)
{
    if (turnedOn)
        painter.fillRect(rect, color);
}

// Draws from back to front: background, highlights, glyphs, carets. The painter is moved by the
// scroll offset and then by the inset, since the layout draws in container coordinates; the inset
// is taken back before the carets, whose rectangles are in view coordinates.
void TextView::paintEvent(QPaintEvent *event)
{
    QScopedValueRollback painting(m_paintArea, event->rect());
    QPainter painter(viewport());
    const QPointF offset = contentOffset();
    const QRectF dirty = QRectF(event->rect()).translated(offset);
    painter.translate(-offset);
    drawBackground(painter, dirty);

    const QPointF origin = textContainerOrigin();
    const QRectF area = dirty.translated(-origin);
    painter.translate(origin);
    QList<TextLayout::Highlight> highlights;
    for (const TextRange &range : std::as_const(m_selection)) {
        if (!range.isEmpty())
            highlights.append(TextLayout::Highlight{range, m_selectionColor, true});
    }
    m_layout->drawBackground(painter, area, highlights);
    m_layout->drawGlyphs(painter, area);
    painter.translate(-origin);

    if (drawsCaret()) {
        auto drawCaret = [&](const QRectF &caret) {
            const QRectF aligned = alignedCaretRect(caret);
            if (aligned.intersects(dirty))
                drawInsertionPoint(painter, aligned, m_insertionPointColor, m_caretOn);
        };
        // While text is being composed, its own caret replaces those of the selection.
        if (m_layout->preeditOffset() >= 0) {
            drawCaret(m_layout->preeditCaretRect(m_preeditCursor).translated(origin));
        } else {
            for (const TextRange &range : std::as_const(m_selection)) {
                if (range.isEmpty())
                    drawCaret(caretRectForOffset(range.location));
            }
        }
    }
    // Marks where dragged text would land. It does not blink and shows without focus, since a drag
    // may come from another window.
    if (m_dropCaret >= 0)
        drawInsertionPoint(painter, alignedCaretRect(caretRectForOffset(m_dropCaret)), m_insertionPointColor, true);
}

void TextView::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    updateWrapWidth();
    updateScrollBars();
}

void TextView::changeEvent(QEvent *event)
{
    QAbstractScrollArea::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        m_layout->setFont(font());
        updateScrollBars();
        viewport()->update();
    }
}

void TextView::focusInEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusInEvent(event);
    restartCaretBlink();
}

// Takes the carets off the screen. updateCarets cannot do that here, because the focus is already
// gone and drawsCaret answers false.
void TextView::focusOutEvent(QFocusEvent *event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_blinkTimer.stop();
    for (const TextRange &range : std::as_const(m_selection)) {
        if (range.isEmpty())
            updateViewRect(caretRectForOffset(range.location).adjusted(-2, 0, 2, 0), false);
    }
}

void TextView::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_blinkTimer.timerId()) {
        m_caretOn = !m_caretOn;
        updateCarets();
    } else if (event->timerId() == m_autoScrollTimer.timerId()) {
        autoScroll();
    } else {
        QAbstractScrollArea::timerEvent(event);
    }
}

// On false Qt passes the key on to keyPressEvent, where the table maps it to insertTab. A
// read-only view leaves Tab to the focus chain.
bool TextView::focusNextPrevChild(bool next)
{
    // Tab is typed into an editable text, not used to leave it.
    if (m_editable)
        return false;
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// --- Keyboard and input methods ----------------------------------------------------------------

bool TextView::event(QEvent *event)
{
    // Qt asks with this event before it triggers a shortcut. Accepting it makes the key arrive as
    // an ordinary press, so Ctrl+C works on the text even if a menu claims the same key.
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (bindingFor(key) || isTypedText(key)) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

// The binding is looked up before the text, so Return and Tab run their commands and not the text
// they carry. Keys that are neither bound nor printable are ignored, which leaves them to the
// parent.
void TextView::keyPressEvent(QKeyEvent *event)
{
    closeOpenStep();
    if (const KeyBinding *binding = bindingFor(event)) {
        binding->run(*this);
        event->accept();
        return;
    }
    if (isTypedText(event)) {
        if (m_editable)
            insertText(event->text());
        event->accept();
        return;
    }
    event->ignore();
}

// Positions exchanged with input methods count from the start of this window. In a long line that
// begins at 0, a head at 5000 gives a window from 3976 and a cursor position of 1024.
TextRange TextView::inputMethodWindow() const
{
    const TextRange content = m_storage->lineContentRange(m_storage->lineAt(m_head));
    const qsizetype from = std::max(content.location, m_head - inputMethodReach);
    const qsizetype to = std::min(content.end(), m_head + inputMethodReach);
    return TextRange::fromBounds(from, std::max(from, to));
}

// The order is fixed: the old preedit is taken out, committed text goes into the storage,
// attributes place the cursor or selection, and the new preedit is shown at the caret. Preedit
// text is handed to the layout alone and reaches neither storage nor history until it is
// committed.
void TextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_editable) {
        event->ignore();
        return;
    }
    closeOpenStep();
    const QString preedit = event->preeditString();
    const QString commit = event->commitString();
    // A replacement may come without commit text; then it is a plain deletion near the caret.
    const bool replaces = event->replacementStart() != 0 || event->replacementLength() != 0;
    m_layout->setPreedit(-1, QString());
    if (!commit.isEmpty() || replaces) {
        if (replaces) {
            const qsizetype length = m_storage->length();
            // The start counts from the head: with the head at 10, a start of -3 and a length of 3
            // replace 7 to 10. Both ends are held within the text.
            const qsizetype start = std::clamp<qsizetype>(m_head + event->replacementStart(), 0, length);
            const qsizetype end = std::clamp<qsizetype>(start + event->replacementLength(), start, length);
            insertText(commit, TextRange::fromBounds(start, end));
        } else {
            insertText(commit);
        }
    } else if (!preedit.isEmpty() && !selectedText().isEmpty()) {
        // Composing replaces the selection, as typing would.
        insertText(QString());
    }
    m_preeditCursor = int(preedit.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
        } else if (attribute.type == QInputMethodEvent::Selection && preedit.isEmpty()) {
            // Fetched after the commit, which may have moved the head and the window with it.
            const TextRange window = inputMethodWindow();
            const qsizetype anchor = window.location + attribute.start;
            setSelection(anchor, anchor + attribute.length);
        }
    }
    if (!preedit.isEmpty()) {
        m_layout->setPreedit(selectedRange().location, preedit);
        scrollRangeToVisible(TextRange{selectedRange().location, 0});
    }
    restartCaretBlink();
    event->accept();
}

// Rectangles are turned from view into widget coordinates, while positions and surrounding text
// refer to inputMethodWindow. The cursor position is not clamped, since the window is built around
// the head; the anchor may lie in another line and is held to the window's ends.
QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const TextRange window = inputMethodWindow();
    auto toWidget = [this](const QRectF &viewRect) {
        return QRectF(viewToViewport(viewRect.topLeft()) + QPointF(viewport()->pos()), viewRect.size());
    };
    switch (query) {
    case Qt::ImEnabled:
        return m_editable;
    case Qt::ImReadOnly:
        return !m_editable;
    case Qt::ImHints:
        return int(Qt::ImhMultiLine);
    case Qt::ImFont:
        return font();
    case Qt::ImCursorRectangle: {
        // During composition the caret inside the preedit counts, so candidate windows can open
        // beside the text being composed.
        const QRectF caret = m_layout->preeditOffset() >= 0
                                 ? m_layout->preeditCaretRect(m_preeditCursor).translated(textContainerOrigin())
                                 : caretRectForOffset(m_head);
        return toWidget(caret);
    }
    case Qt::ImAnchorRectangle:
        return toWidget(caretRectForOffset(m_anchor));
    case Qt::ImCursorPosition:
        return int(m_head - window.location);
    case Qt::ImAnchorPosition:
        return int(std::clamp<qsizetype>(m_anchor - window.location, 0, window.length));
    case Qt::ImAbsolutePosition:
        return QVariant::fromValue<qlonglong>(m_head);
    case Qt::ImSurroundingText:
        return m_storage->substring(window).value_or(QString());
    case Qt::ImTextBeforeCursor:
        return m_storage->substring(TextRange::fromBounds(window.location, m_head)).value_or(QString());
    case Qt::ImTextAfterCursor:
        return m_storage->substring(TextRange::fromBounds(m_head, window.end())).value_or(QString());
    case Qt::ImCurrentSelection: {
        const TextRange primary = selectedRange();
        if (primary.length > inputMethodSelectionLimit)
            return QString();
        return m_storage->substring(primary).value_or(QString());
    }
    case Qt::ImMaximumTextLength:
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

// --- Mouse --------------------------------------------------------------------------------------

void TextView::mousePressEvent(QMouseEvent *event)
{
    // A click closes the open step and keeps later typing from merging with what was typed before.
    closeOpenStep();
    if (m_undoManager)
        m_undoManager->breakCoalescing();
    // A click ends a composition: what was composed is taken as it stands.
    if (m_layout->preeditOffset() >= 0) {
        QGuiApplication::inputMethod()->commit();
        m_layout->setPreedit(-1, QString());
    }
    const QPointF point = viewportToView(event->position());
    if (event->button() == Qt::MiddleButton) {
        pasteSelectionClipboard(characterIndexForInsertion(point));
        event->accept();
        return;
    }
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const ulong interval = ulong(QGuiApplication::styleHints()->mouseDoubleClickInterval());
    const bool near = (event->position() - m_lastClickPoint).manhattanLength() <= QApplication::startDragDistance();
    // A press continues the series if it comes within the double-click interval and close to the
    // last one. The count stops at 3, so a fourth quick click still selects the paragraph.
    const bool repeated = m_clickCount > 0 && event->timestamp() - m_lastClickTime <= interval && near;
    m_clickCount = repeated ? std::min(m_clickCount + 1, 3) : 1;
    m_lastClickTime = event->timestamp();
    m_lastClickPoint = event->position();
    m_pressPoint = event->position();
    m_lastMousePosition = event->position().toPoint();
    m_mayStartDrag = false;
    m_mouseSelecting = true;

    const qsizetype offset = characterIndexForInsertion(point);
    switch (m_clickCount) {
    case 1: {
        m_granularity = Granularity::character;
        // Later pointer moves measure from the kept anchor, so a Shift click can be followed by
        // dragging.
        if (event->modifiers() & Qt::ShiftModifier) {
            m_mouseOrigin = TextRange{m_anchor, 0};
            setSelection(m_anchor, offset);
            break;
        }
        // Strictly inside: a press on either edge places the caret as usual.
        const bool insideSelection = std::any_of(m_selection.begin(), m_selection.end(), [&](const TextRange &r) {
            return !r.isEmpty() && offset > r.location && offset < r.end();
        });
        if (insideSelection) {
            // A press on the selection may begin a drag; without one the release places the
            // caret.
            m_mayStartDrag = true;
            m_mouseSelecting = false;
            break;
        }
        m_mouseOrigin = TextRange{offset, 0};
        setSelection(offset, offset);
        break;
    }
    case 2:
        m_granularity = Granularity::word;
        // Uses the character under the pointer. The insertion offset is the nearest gap, and on
        // the right half of a word's last letter that gap already borders on what follows.
        m_mouseOrigin = wordRangeAt(m_layout->characterIndexForPoint(point - textContainerOrigin()));
        setSelection(m_mouseOrigin.location, m_mouseOrigin.end());
        break;
    default:
        m_granularity = Granularity::paragraph;
        m_mouseOrigin = paragraphRangeAt(offset);
        setSelection(m_mouseOrigin.location, m_mouseOrigin.end());
        break;
    }
    event->accept();
}

void TextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Platforms send a press before the double click, others only the double click; a press
    // already counted as the second click needs nothing more.
    if (event->button() == Qt::LeftButton && m_clickCount < 2) {
        m_clickCount = 1;
        m_lastClickTime = event->timestamp();
        m_lastClickPoint = event->position();
        // Passing the event on as a press with the time and place just stored makes
        // mousePressEvent count 2 and select the word.
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                          event->pointingDevice());
        press.setTimestamp(event->timestamp());
        mousePressEvent(&press);
    } else {
        m_lastClickTime = event->timestamp();
    }
    event->accept();
}

void TextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        QAbstractScrollArea::mouseMoveEvent(event);
        return;
    }
    m_lastMousePosition = event->position().toPoint();
    if (m_mayStartDrag) {
        // Small movements still count as a click, which mouseReleaseEvent turns into a caret.
        if ((event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        m_mayStartDrag = false;
        auto *mime = new QMimeData;
        mime->setText(selectedText());
        auto *drag = new QDrag(this);
        drag->setMimeData(mime);
        m_dragSource = m_selection;
        m_droppedOnSelf = false;
        // Runs its own event loop until the drop. Drag events for this same view arrive during the
        // call, and edits made meanwhile reach m_dragSource through followEdit.
        const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
        // After a move to another target the source text is removed here. A drop on this view has
        // already been dealt with in dropEvent, so nothing may be deleted a second time.
        if (action == Qt::MoveAction && !m_droppedOnSelf && m_editable) {
            QList<TextRange> source;
            for (const TextRange &range : std::as_const(m_dragSource)) {
                if (!range.isEmpty() && range.fitsIn(m_storage->length()))
                    source.append(range);
            }
            if (!source.isEmpty())
                replaceCharacters(source, QStringList(source.size(), QString()), tr("Drag"));
        }
        m_dragSource.clear();
        return;
    }
    if (!m_mouseSelecting)
        return;
    if (viewport()->rect().contains(m_lastMousePosition))
        m_autoScrollTimer.stop();
    else if (!m_autoScrollTimer.isActive())
        m_autoScrollTimer.start(autoScrollInterval, this);
    autoScroll();
}

// Extends the selection to the pointer, scrolling towards it while it is outside the view.
void TextView::autoScroll()
{
    if (!m_mouseSelecting)
        return;
    const QRect area = viewport()->rect();
    const QPoint position = m_lastMousePosition;
    // Grows with the distance up to a cap: 1 point outside scrolls by 2, 10 points by 7 and 60 or
    // more by 32, with the sign giving the direction.
    auto speed = [](int distance) { return distance == 0 ? 0 : (distance > 0 ? 1 : -1) * std::min(std::abs(distance), 60) / 2 + (distance > 0 ? 2 : -2); };
    int dy = 0;
    if (position.y() < area.top())
        dy = speed(position.y() - area.top());
    else if (position.y() > area.bottom())
        dy = speed(position.y() - area.bottom());
    int dx = 0;
    if (position.x() < area.left())
        dx = speed(position.x() - area.left());
    else if (position.x() > area.right())
        dx = speed(position.x() - area.right());
    // Scrolling comes before the hit test, so the offset below is that of the text now under the
    // pointer.
    if (m_autoScrollTimer.isActive() && (dx != 0 || dy != 0)) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    }
    const QPointF point = viewportToView(QPointF(position));
    const qsizetype offset = characterIndexForInsertion(point);
    const qsizetype glyph = m_layout->characterIndexForPoint(point - textContainerOrigin());
    const TextRange reached = granularRange(m_granularity == Granularity::word ? glyph : offset, m_granularity);
    // Keeps the unit first clicked inside the selection whichever way the pointer goes. With the
    // word 10 to 15 as origin, reaching the word 4 to 8 puts the anchor at 15 and the head at 4;
    // reaching 20 to 24 gives 10 and 24.
    if (reached.location < m_mouseOrigin.location)
        setSelection(m_mouseOrigin.end(), reached.location);
    else
        setSelection(m_mouseOrigin.location, std::max(reached.end(), m_mouseOrigin.end()));
}

void TextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    m_autoScrollTimer.stop();
    // No drag came of the press inside the selection, so it was a click and the caret goes there.
    if (m_mayStartDrag) {
        m_mayStartDrag = false;
        const qsizetype offset = characterIndexForInsertion(viewportToView(event->position()));
        setSelection(offset, offset);
    }
    if (m_mouseSelecting) {
        m_mouseSelecting = false;
        // Published once, at the end of the gesture, and not at each pointer move.
        publishPrimarySelection();
    }
    event->accept();
}

void TextView::contextMenuEvent(QContextMenuEvent *event)
{
    QMenu *menu = createContextMenu();
    if (!menu)
        return;
    // popup returns while the menu is still open, so the menu has to delete itself when it closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

// --- Drag and drop ----------------------------------------------------------------------------

void TextView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_editable || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    dragMoveEvent(event);
}

// Moves the drop caret with the pointer and answers which action a drop would have. Text from this
// view is moved unless Control is held; text from elsewhere is copied where the source allows it.
void TextView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_editable || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    const qsizetype previous = m_dropCaret;
    m_dropCaret = characterIndexForInsertion(viewportToView(event->position()));
    if (previous >= 0)
        updateParagraphs(previous, previous);
    updateParagraphs(m_dropCaret, m_dropCaret);
    const bool copies = event->modifiers() & Qt::ControlModifier;
    if (event->source() == this && !copies && (event->possibleActions() & Qt::MoveAction))
        event->setDropAction(Qt::MoveAction);
    else if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else
        event->setDropAction(event->proposedAction());
    event->accept();
}

// The paragraph is marked for repaint while the offset is still known; -1 means that no drop caret
// is drawn.
void TextView::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (m_dropCaret >= 0)
        updateParagraphs(m_dropCaret, m_dropCaret);
    m_dropCaret = -1;
    event->accept();
}

void TextView::dropEvent(QDropEvent *event)
{
    if (m_dropCaret >= 0)
        updateParagraphs(m_dropCaret, m_dropCaret);
    m_dropCaret = -1;
    if (!m_editable || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    closeOpenStep();
    const QString text = normalizedLineBreaks(event->mimeData()->text());
    const qsizetype offset = characterIndexForInsertion(viewportToView(event->position()));
    const bool fromSelf = event->source() == this && !m_dragSource.isEmpty();
    const bool moves = fromSelf && !(event->modifiers() & Qt::ControlModifier);
    // Tells mouseMoveEvent, still waiting in exec, that the source text is settled here.
    if (fromSelf)
        m_droppedOnSelf = true;
    if (moves) {
        // Dropped on itself: nothing moves.
        const bool ontoSource = std::any_of(m_dragSource.begin(), m_dragSource.end(), [&](const TextRange &r) {
            return offset >= r.location && offset <= r.end();
        });
        if (ontoSource) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
            return;
        }
        QList<TextRange> ranges;
        QStringList texts;
        qsizetype removedBefore = 0;
        for (const TextRange &range : std::as_const(m_dragSource)) {
            if (range.isEmpty())
                continue;
            ranges.append(range);
            texts.append(QString());
            // Text removed in front of the target pulls the target back. Moving 2 to 5 to offset
            // 10 removes 3 characters before it, so the moved text begins at 7.
            if (range.end() <= offset)
                removedBefore += range.length;
        }
        // Removal and insertion go into one replaceCharacters call, so a single undo takes back
        // the whole move.
        ranges.append(TextRange{offset, 0});
        texts.append(text);
        if (replaceCharacters(ranges, texts, tr("Drag"))) {
            const qsizetype start = offset - removedBefore;
            // Replaces the carets that replaceCharacters left; as the undo step is still open,
            // redo will bring back this selection.
            setSelection(start, start + text.size());
        }
        event->setDropAction(Qt::MoveAction);
    } else {
        if (replaceCharacters(TextRange{offset, 0}, text, tr("Drag")))
            setSelection(offset, offset + text.size());
        event->setDropAction(Qt::CopyAction);
    }
    event->accept();
    // The drag may have begun in another widget, so the focus is fetched for typing to go on here.
    setFocus(Qt::MouseFocusReason);
}
