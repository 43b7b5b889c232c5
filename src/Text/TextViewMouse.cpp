/*
 * Turns mouse presses, moves and releases into carets, selections and drags. A press counts clicks
 * up to three, picks characters, words or paragraphs to match, and keeps the range it hit in
 * m_mouseOrigin; autoScroll then extends the selection from that range on each move and timer
 * tick. A press inside selected text sets m_mayStartDrag instead of m_mouseSelecting, and the next
 * events decide between a drag and a plain click.
 */
#include "Text/TextView.h"

#include "Text/TextLayout.h"
#include "Text/UndoManager.h"

#include <QApplication>
#include <QGuiApplication>
#include <QInputMethod>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>

#include <algorithm>
#include <cmath>

namespace {

// Milliseconds between scroll steps while the pointer rests outside the view; each move out there
// makes a step as well.
constexpr int autoScrollInterval = 40;

} // namespace

void TextView::mousePressEvent(QMouseEvent *event)
{
    closeOpenStep();
    // Typing before and after a click must not merge into one undo step.
    if (m_undoManager)
        m_undoManager->breakCoalescing();
    // A click ends a composition: what was composed is taken as it stands.
    if (m_layout->preeditOffset() >= 0) {
        // Done before the point is turned into an offset, since committing can change the text
        // under the pointer.
        QGuiApplication::inputMethod()->commit();
        m_layout->setPreedit(-1, QString());
    }
    const QPointF point = viewportToView(event->position());
    // A middle click pastes where the pointer is and leaves the click count and the drag state
    // untouched.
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
    const bool repeated = m_clickCount > 0 && event->timestamp() - m_lastClickTime <= interval && near;
    // A fourth quick click stays at three and selects the paragraph again; a press too late or too
    // far away starts at one.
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
        if (event->modifiers() & Qt::ShiftModifier) {
            // The origin becomes the existing anchor, so moving on with the button held extends
            // from the same place.
            m_mouseOrigin = TextRange{m_anchor, 0};
            setSelection(m_anchor, offset);
            break;
        }
        const bool insideSelection = std::any_of(m_selection.begin(), m_selection.end(), [&](const TextRange &r) {
            // The ends do not count: with 5 to 10 selected, a press at 6 to 9 may drag, while one
            // at 5 or 10 places a caret.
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
        // Looks up the character under the pointer, not the nearest insertion point, which on the
        // right half of a word's last letter already lies behind the word.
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
        // Makes the press sent below count as the second click, at the same time and place, so
        // that it selects a word.
        m_clickCount = 1;
        m_lastClickTime = event->timestamp();
        m_lastClickPoint = event->position();
        QMouseEvent press(QEvent::MouseButtonPress, event->position(), event->scenePosition(),
                          event->globalPosition(), event->button(), event->buttons(), event->modifiers(),
                          event->pointingDevice());
        press.setTimestamp(event->timestamp());
        mousePressEvent(&press);
    } else {
        // A third click is timed from this event.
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
        // A shorter move still counts as a click, and the release will place the caret.
        if ((event->position() - m_pressPoint).manhattanLength() < QApplication::startDragDistance())
            return;
        // Cleared first, because startDrag returns only when the drag has ended and handles other
        // events meanwhile.
        m_mayStartDrag = false;
        startDrag();
        return;
    }
    if (!m_mouseSelecting)
        return;
    // The timer runs only while the pointer is outside the viewport, where holding it still sends
    // no more moves.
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
    // Scrolls faster the further out the pointer is: 1 pixel gives 2, 10 give 10 / 2 + 2 = 7, and
    // from 60 on it stays at 32. Distances above or to the left give the same values negated.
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
    if (m_autoScrollTimer.isActive() && (dx != 0 || dy != 0)) {
        verticalScrollBar()->setValue(verticalScrollBar()->value() + dy);
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + dx);
    }
    // Converted after scrolling, so the selection reaches what is now under the pointer.
    const QPointF point = viewportToView(QPointF(position));
    const qsizetype offset = characterIndexForInsertion(point);
    const qsizetype glyph = m_layout->characterIndexForPoint(point - textContainerOrigin());
    const TextRange reached = granularRange(m_granularity == Granularity::word ? glyph : offset, m_granularity);
    // The range first hit stays selected in both directions. From a word at 10 to 15, moving back
    // to one at 4 to 8 selects from 15 to 4, and moving on to one at 20 to 24 selects 10 to 24.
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
    // The press was on selected text and no drag came of it, so the caret is placed now.
    if (m_mayStartDrag) {
        m_mayStartDrag = false;
        const qsizetype offset = characterIndexForInsertion(viewportToView(event->position()));
        setSelection(offset, offset);
    }
    // Published once when selecting ends, not on each move, and not after a click that merely
    // placed a caret in selected text.
    if (m_mouseSelecting) {
        m_mouseSelecting = false;
        publishPrimarySelection();
    }
    event->accept();
}
