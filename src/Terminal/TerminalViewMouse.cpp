/*
 * Routes the mouse either to the child or to the view's own selection and scrolling. A press goes
 * to the child when it asked for the mouse and Shift is not held; m_reportedButtons then remembers
 * the button, so that moves and the release follow the press. Otherwise a left press starts or
 * extends the selection, m_selecting marks the drag, and the release puts the text on the primary
 * selection. Selection points are absolute lines, so scrolling during a drag does not shift what
 * was already selected.
 */
#include "Terminal/TerminalView.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QStyleHints>
#include <QWheelEvent>

#include <cmath>

namespace {

// libvterm's modifier bits for a mouse report. Shift never reaches one: with Shift held the
// mouse selects.
int vtermMouseModifiers(Qt::KeyboardModifiers modifiers)
{
    return (modifiers & Qt::ControlModifier ? VTERM_MOD_CTRL : 0) | (modifiers & Qt::AltModifier ? VTERM_MOD_ALT : 0);
}

// Gives libvterm's button number, or 0 for a button that is not reported, at which
// reportMouseButton() returns without doing anything. The wheel's 4 and 5 are sent by wheelEvent()
// itself.
int vtermMouseButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton: return 1;
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 0;
    }
}

// The wheel scrolls three lines a notch (an angle of 120).
constexpr int wheelNotch = 120;
constexpr int wheelLinesPerNotch = 3;

} // namespace

void TerminalView::wheelEvent(QWheelEvent *event)
{
    // Touchpads send small steps: they add up to notches (for the child) and lines.
    m_wheelDelta += event->angleDelta().y();
    const bool toChild = m_screen.mouseMode() != 0 && !(event->modifiers() & Qt::ShiftModifier);
    if (toChild) {
        // The button call carries no position, so the cell under the pointer has to be reported
        // before it.
        reportMousePosition(event->position(), event->modifiers());
        // What is short of a notch stays for the next event: a delta of 250 sends button 4 twice
        // and keeps 10, and -130 sends button 5 once and keeps -10.
        for (; std::abs(m_wheelDelta) >= wheelNotch; m_wheelDelta -= m_wheelDelta > 0 ? wheelNotch : -wheelNotch) {
            m_screen.mouseButton(m_wheelDelta > 0 ? 4 : 5, true, vtermMouseModifiers(event->modifiers()));
        }
        event->accept();
        return;
    }
    // The alternate screen has no scroll-back. The collected delta is dropped so that it does not
    // scroll the main screen later, and the event is left to the parent widget.
    if (m_screen.isAlternateScreen()) {
        m_wheelDelta = 0;
        event->ignore();
        return;
    }
    // One line is 40 units of angle. A delta of 100 gives 2 lines and takes off 80, so 20 remain
    // for the next event; the division rounds towards zero, so both directions behave alike.
    const int lines = m_wheelDelta * wheelLinesPerNotch / wheelNotch;
    m_wheelDelta -= lines * wheelNotch / wheelLinesPerNotch;
    if (lines != 0)
        setScrollOffset(scrollOffset() + lines);
    event->accept();
}

// ---- The mouse

bool TerminalView::reportsMouseTo(const QMouseEvent *event) const
{
    return m_screen.mouseMode() != 0 && !(event->modifiers() & Qt::ShiftModifier);
}

void TerminalView::reportMousePosition(QPointF position, Qt::KeyboardModifiers modifiers)
{
    // A drag may leave the widget; the position is then reported as the nearest cell at the edge.
    const int row = std::clamp(int(position.y() / m_cellHeight), 0, m_screen.rows() - 1);
    const int column = std::clamp(int(position.x() / m_cellWidth), 0, m_screen.columns() - 1);
    // Moves within one cell are not repeated to the child, only a change of cell.
    if (std::pair{row, column} == m_reportedCell)
        return;
    m_reportedCell = {row, column};
    m_screen.mouseMove(row, column, vtermMouseModifiers(modifiers));
}

void TerminalView::reportMouseButton(const QMouseEvent *event, bool pressed)
{
    const int button = vtermMouseButton(event->button());
    if (button == 0)
        return;
    // The position goes first, because the button report takes the cell from the last move.
    reportMousePosition(event->position(), event->modifiers());
    m_screen.mouseButton(button, pressed, vtermMouseModifiers(event->modifiers()));
    if (pressed)
        m_reportedButtons |= event->button();
    else
        m_reportedButtons &= ~event->button();
}

// Gives the absolute line and column under a position. As a boundary the column is the nearest
// edge between cells, from 0 to the column count; otherwise it is the cell itself, up to one less.
// With cells 8 wide, x = 13 is 1.625 columns: boundary 2, but cell 1.
TerminalSelection::Point TerminalView::pointAt(QPointF position, bool boundary) const
{
    const int row = std::clamp(int(std::floor(position.y() / m_cellHeight)), 0, m_screen.rows() - 1);
    const qreal columns = position.x() / m_cellWidth;
    const int column = boundary ? int(std::lround(columns)) : int(std::floor(columns));
    return {topLine() + row, std::clamp(column, 0, boundary ? m_screen.columns() : m_screen.columns() - 1)};
}

void TerminalView::pressToSelect(QMouseEvent *event, TerminalSelection::Unit unit)
{
    const bool characters = unit == TerminalSelection::Unit::Character;
    const TerminalSelection::Point point = pointAt(event->position(), characters);
    // Shift extends only when there is a selection to extend; without one, or for words and lines,
    // the press starts afresh.
    if (characters && event->modifiers() & Qt::ShiftModifier && !m_selection.isEmpty()) {
        m_selection.extend(m_screen, point);
    } else {
        m_selection.start(m_screen, point, unit);
    }
    m_selecting = true;
    updateCells();
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    if (reportsMouseTo(event)) {
        reportMouseButton(event, true);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton) {
        // A third click soon after a double-click, where it was, selects lines.
        const bool third = m_sinceDoubleClick.isValid() && m_sinceDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval()
            && (event->position() - m_doubleClickAt).manhattanLength() < QGuiApplication::styleHints()->startDragDistance();
        // Used up by this press whether or not it counted as the third click, so one double-click
        // leads to at most one selection by lines.
        m_sinceDoubleClick.invalidate();
        pressToSelect(event, third ? TerminalSelection::Unit::Line : TerminalSelection::Unit::Character);
    } else if (event->button() == Qt::MiddleButton) {
        pasteFromSelection();
    }
    event->accept();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Qt sends the second press of a double-click here instead of to mousePressEvent(), so it must
    // be reported here or the child would miss it.
    if (reportsMouseTo(event)) {
        reportMouseButton(event, true);
        event->accept();
        return;
    }
    if (event->button() == Qt::RightButton) {
        // A second right-click soon after the first comes as a double-click, which Qt opens no
        // menu for: a person clicking again right after a menu closed still gets one.
        QContextMenuEvent menu(QContextMenuEvent::Mouse, event->position().toPoint(), event->globalPosition().toPoint(),
                               event->modifiers());
        QCoreApplication::sendEvent(this, &menu);
        event->accept();
        return;
    }
    // A quick second click of another button acts like a single one: two fast middle clicks paste
    // twice.
    if (event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    // The time and place are what mousePressEvent() compares the next press with to recognise a
    // third click.
    m_sinceDoubleClick.start();
    m_doubleClickAt = event->position();
    pressToSelect(event, TerminalSelection::Unit::Word);
    event->accept();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    // A drag whose press went to the child stays with it even if Shift is pressed on the way, and
    // a selection drag stays here even if the child asks for the mouse meanwhile.
    if (m_reportedButtons || (m_screen.mouseMode() != 0 && !m_selecting && !(event->modifiers() & Qt::ShiftModifier))) {
        reportMousePosition(event->position(), event->modifiers());
        event->accept();
        return;
    }
    if (!m_selecting || !(event->buttons() & Qt::LeftButton))
        return;
    // Dragging past the top or the bottom scrolls a line at a time.
    if (event->position().y() < 0)
        setScrollOffset(scrollOffset() + 1);
    else if (event->position().y() >= height())
        setScrollOffset(scrollOffset() - 1);
    // The scrolling above has to come first: pointAt() clamps to the edge row and adds the new top
    // line, so the selection takes in the line that just came into view.
    const bool characters = m_selection.unit() == TerminalSelection::Unit::Character;
    m_selection.extend(m_screen, pointAt(event->position(), characters));
    updateCells();
    event->accept();
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    // The release follows its press without asking for the mouse mode or Shift again, since either
    // may have changed while the button was down.
    if (m_reportedButtons & event->button()) {
        reportMouseButton(event, false);
        event->accept();
        return;
    }
    if (event->button() == Qt::LeftButton && m_selecting) {
        m_selecting = false;
        selectionChanged();
    }
    event->accept();
}

void TerminalView::contextMenuEvent(QContextMenuEvent *event)
{
    // The press already went to the child that asked for the mouse; the owner's menu is for the
    // other presses, and for the menu key.
    const bool childTookIt = event->reason() == QContextMenuEvent::Mouse && m_screen.mouseMode() != 0
        && !(event->modifiers() & Qt::ShiftModifier);
    // An ignored event goes on to the parent widget, which can open its menu; an accepted one
    // stops here.
    if (childTookIt)
        event->accept();
    else
        event->ignore();
}

void TerminalView::selectAll()
{
    // Down to the cursor's line or the last written one below it, not the blank rows under both.
    int lastRow = m_screen.rows() - 1;
    // With 24 rows, the cursor on row 5 and nothing below it, this goes from 23 up to 5; with text
    // on row 10 it stops there.
    while (lastRow > m_screen.cursor().row && TerminalScreen::rowText(m_screen.row(lastRow)).isEmpty())
        --lastRow;
    const std::int64_t last = m_screen.scrolledOffLines() + lastRow;
    m_selection.start(m_screen, {TerminalSelection::firstLine(m_screen), 0}, TerminalSelection::Unit::Line);
    m_selection.extend(m_screen, {last, 0});
    // Ends a drag that may be in progress, so that the next move does not change the new
    // selection.
    m_selecting = false;
    updateCells();
    selectionChanged();
}

void TerminalView::selectionChanged()
{
    // An empty selection leaves the primary selection as it was, so a plain click does not wipe
    // it.
    if (!m_selection.isEmpty())
        copySelection(QClipboard::Selection);
}

bool TerminalView::copySelection(QClipboard::Mode mode)
{
    const QString text = selectedText();
    // Only an empty selection counts as nothing to copy. One that covers cells but yields no text
    // still sets the clipboard, to an empty string.
    if (text.isEmpty() && m_selection.isEmpty())
        return false;
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (mode == QClipboard::Selection && !clipboard->supportsSelection())
        return false;
    clipboard->setText(text, mode);
    return true;
}

void TerminalView::clearSelection()
{
    m_selection.clear();
    m_selecting = false;
    updateCells();
}

void TerminalView::pasteFromSelection()
{
    // Where the platform has no primary selection, the middle button pastes the clipboard.
    QClipboard *clipboard = QGuiApplication::clipboard();
    const QString text = clipboard->text(clipboard->supportsSelection() ? QClipboard::Selection : QClipboard::Clipboard);
    if (!text.isEmpty())
        paste(text);
}
