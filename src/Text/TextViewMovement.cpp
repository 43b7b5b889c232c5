/*
 * Turns caret commands into offsets and applies them to the selection, so that one path serves
 * moves that collapse the selection and moves that extend it. moveSelection picks a starting
 * offset, asks movedOffset where the movement leads, sets the selection and scrolls the caret into
 * view. Up, down and page moves share a remembered x position, m_goalX, so the caret keeps its
 * column while it crosses shorter rows. The select functions at the end set ranges directly and do
 * not go through movedOffset.
 */
#include "Text/TextView.h"

#include "Text/TextStorage.h"
#include "Text/UndoManager.h"

#include <QScrollBar>

#include <algorithm>

namespace {

// Decides which end of a selection a move that does not extend it starts from: its start for these
// movements, its end for the rest.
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

} // namespace

// The x position is taken from the caret only when none is remembered, so a run of vertical moves
// aims at the column where it began.
qsizetype TextView::verticalTarget(qsizetype from, qsizetype rows)
{
    const QRectF caret = m_layout->caretRect(from);
    if (!m_goalX)
        m_goalX = caret.left();
    const qreal lineHeight = m_layout->lineHeight();
    // Aims at the middle of the target row, clear of its edges. With rows 20 high and the caret at
    // top 40, one row up gives 40 - 20 + 10 = 30; from the first row it gives -10, which goes to
    // the start of the text.
    const qreal y = caret.top() + qreal(rows) * lineHeight + lineHeight / 2;
    if (y < 0)
        return 0;
    if (y >= qreal(m_layout->rowCount()) * lineHeight)
        return m_storage->length();
    return m_layout->offsetForPoint(QPointF(*m_goalX, y));
}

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
    case Movement::lineStart: {
        const qsizetype rowStart = m_layout->lineFragmentForOffset(from).range.location;
        const qsizetype paragraphStart = m_storage->lineContentRange(m_storage->lineAt(from)).location;
        // At the start of a wrapped row, a second press goes on to the start of the paragraph.
        return from == rowStart && rowStart != paragraphStart ? paragraphStart : rowStart;
    }
    case Movement::lineEnd: {
        const TextRange row = m_layout->lineFragmentForOffset(from).range;
        const qsizetype contentEnd = m_storage->lineContentRange(m_storage->lineAt(from)).end();
        // A row that wraps ends before its last character: after it the caret would stand
        // at the start of the next row.
        const qsizetype rowEnd = row.end() >= contentEnd ? contentEnd : previousCharacter(row.end());
        // With "hello world" wrapped after the space, offset 2 goes to 5, before that space, and a
        // second press goes to 11, the end of the paragraph.
        return from == rowEnd && rowEnd != contentEnd ? contentEnd : std::max(rowEnd, from);
    }
    case Movement::paragraphBackward: {
        const qsizetype line = m_storage->lineAt(from);
        const qsizetype start = m_storage->lineStart(line);
        // From inside a paragraph this goes to its own start; only from that start does it go to
        // the one before.
        return from > start || line == 0 ? start : m_storage->lineStart(line - 1);
    }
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

void TextView::moveSelection(Movement movement, bool extendSelection)
{
    // Keeps this move out of the last edit's undo step, which would otherwise record it as the
    // selection the edit left.
    closeOpenStep();
    if (m_undoManager)
        m_undoManager->breakCoalescing();
    const bool vertical = movesVertically(movement);
    if (!vertical)
        m_goalX.reset();
    qsizetype rows = 1;
    if (movement == Movement::pageUp || movement == Movement::pageDown) {
        const qreal lineHeight = m_layout->lineHeight();
        // A page is one row less than fits, so a row stays in view for context: 600 high with rows
        // of 20 gives 29. A very low view still moves by one row.
        rows = std::max<qsizetype>(1, qsizetype(viewport()->height() / lineHeight) - 1);
        QScrollBar *bar = verticalScrollBar();
        const int step = int(qreal(rows) * lineHeight);
        bar->setValue(bar->value() + (movement == Movement::pageUp ? -step : step));
    }
    if (extendSelection) {
        const qsizetype head = movedOffset(m_head, movement, rows);
        // setSelection ends in setSelectedRanges, which clears m_goalX, so a vertical move has to
        // save it and put it back.
        const std::optional<qreal> keptGoal = m_goalX;
        setSelection(m_anchor, head);
        if (vertical)
            m_goalX = keptGoal;
        publishPrimarySelection();
    } else {
        const TextRange primary = m_selection.first();
        const bool collapsed = m_selection.size() == 1 && primary.isEmpty();
        qsizetype target;
        // Left and right only collapse a selection to its near end, without stepping a character
        // further. Several carets collapse to the first range in the same way.
        if (!collapsed && (movement == Movement::backward || movement == Movement::forward)) {
            target = movement == Movement::backward ? primary.location : primary.end();
        } else {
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
