#include "Editor/CodeTextView.h"

#include "Text/TextStorage.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScopedValueRollback>

#include <algorithm>

// Column (rectangular) selection and editing every row of it at once. The rows are the view's
// selected ranges, one per line, and `m_columnRanges` remembers them; the view's own column
// operations set both together, and any other change of the selection ends the column
// selection, so what a keystroke edits is always what is shown selected.

namespace {

// Below this, two units side by side always have a character boundary between them (no
// combining marks, joiners, surrogates or Hangul jamo; "\r\n" never stands in the text).
constexpr char16_t simpleBelow = 0x300;

} // namespace

// --- Geometry ---------------------------------------------------------------------------------

qsizetype CodeTextView::characterStart(qsizetype offset) const
{
    const TextStorage *storage = textStorage();
    if (offset <= 0 || offset >= storage->length())
        return std::clamp<qsizetype>(offset, 0, storage->length());
    if (storage->characterAt(offset - 1).unicode() < simpleBelow && storage->characterAt(offset).unicode() < simpleBelow)
        return offset;
    return previousCharacter(nextCharacter(offset));
}

qsizetype CodeTextView::offsetOfColumn(qsizetype lineStart, qsizetype contentLength, qsizetype column) const
{
    if (column >= contentLength)
        return lineStart + contentLength;
    return characterStart(lineStart + std::max<qsizetype>(column, 0));
}

CodeTextView::ColumnCorner CodeTextView::cornerAt(qsizetype offset, qsizetype virtualColumns) const
{
    const TextStorage *storage = textStorage();
    offset = std::clamp<qsizetype>(offset, 0, storage->length());
    const qsizetype line = storage->lineAt(offset);
    return ColumnCorner{line, offset - storage->lineStart(line) + virtualColumns};
}

CodeTextView::ColumnCorner CodeTextView::cornerAtPoint(const QPointF &point) const
{
    const qsizetype offset = characterIndexForInsertion(point);
    const TextRange content = textStorage()->lineContentRange(textStorage()->lineAt(offset));
    // Past the end of a short line the rectangle goes on, so that dragging down to an empty
    // line still selects the columns above it.
    const qsizetype beyond = offset == content.end()
        ? VirtualSpace::columns(point.x(), caretRectForOffset(offset).left(), characterWidth())
        : 0;
    return cornerAt(offset, beyond);
}

QList<TextRange> CodeTextView::rectangleRows(const Rectangle &rectangle) const
{
    const TextStorage *storage = textStorage();
    const qsizetype lastLine = storage->lineCount() - 1;
    const qsizetype first = std::clamp<qsizetype>(std::min(rectangle.anchor.line, rectangle.head.line), 0, lastLine);
    const qsizetype last = std::clamp<qsizetype>(std::max(rectangle.anchor.line, rectangle.head.line), 0, lastLine);
    const qsizetype left = std::min(rectangle.anchor.column, rectangle.head.column);
    const qsizetype right = std::max(rectangle.anchor.column, rectangle.head.column);
    QList<TextRange> rows;
    rows.reserve(last - first + 1);
    for (qsizetype line = first; line <= last; ++line) {
        const TextRange content = storage->lineContentRange(line);
        rows.append(TextRange::fromBounds(offsetOfColumn(content.location, content.length, left),
                                          offsetOfColumn(content.location, content.length, right)));
    }
    return rows;
}

// --- Making a column selection ----------------------------------------------------------------

void CodeTextView::selectColumn(qsizetype fromCharacter, qsizetype toCharacter)
{
    selectRectangle(cornerAt(fromCharacter), cornerAt(toCharacter));
}

void CodeTextView::selectRectangle(ColumnCorner anchor, ColumnCorner head)
{
    const Rectangle rectangle{anchor, head};
    const QList<TextRange> rows = rectangleRows(rectangle);
    {
        QScopedValueRollback selecting(m_isSelectingColumns, true);
        m_columnRanges = rows;
        setSelectedRanges(rows);
    }
    m_rectangle = rectangle;
    viewport()->update();
}

void CodeTextView::extendColumnSelection(ColumnStep step)
{
    Rectangle rectangle;
    if (m_rectangle) {
        rectangle = *m_rectangle;
    } else {
        const TextRange selection = selectedRange();
        rectangle.anchor = cornerAt(selection.location);
        rectangle.head = cornerAt(selection.end(), selection.isEmpty() ? m_virtualColumns : 0);
    }
    const TextStorage *storage = textStorage();
    ColumnCorner &head = rectangle.head;
    const TextRange content = storage->lineContentRange(std::clamp<qsizetype>(head.line, 0, storage->lineCount() - 1));
    switch (step) {
    case ColumnStep::left:
        // Inside the line a step is one character; past its end one column of space.
        if (head.column > content.length)
            --head.column;
        else if (head.column > 0)
            head.column = previousCharacter(content.location + head.column) - content.location;
        break;
    case ColumnStep::right:
        if (head.column < content.length)
            head.column = nextCharacter(content.location + head.column) - content.location;
        else
            ++head.column;
        break;
    case ColumnStep::up:
        head.line = std::max<qsizetype>(head.line - 1, 0);
        break;
    case ColumnStep::down:
        head.line = std::min(head.line + 1, storage->lineCount() - 1);
        break;
    }
    closeOpenStep();
    selectRectangle(rectangle.anchor, head);
    const TextRange headLine = storage->lineContentRange(head.line);
    scrollRangeToVisible(TextRange{offsetOfColumn(headLine.location, headLine.length, head.column), 0});
}

QList<TextRange> CodeTextView::columnEditTargets() const
{
    if (hasColumnSelection())
        return m_columnRanges;
    const TextStorage *storage = textStorage();
    const TextRange selection = selectedRange();
    const qsizetype first = storage->lineAt(selection.location);
    qsizetype last = storage->lineAt(selection.end());
    if (first < last && storage->lineStart(last) == selection.end())
        --last;
    if (first >= last)
        return {};
    const qsizetype column = selection.location - storage->lineStart(first);
    QList<TextRange> carets;
    carets.reserve(last - first + 1);
    for (qsizetype line = first; line <= last; ++line) {
        const TextRange content = storage->lineContentRange(line);
        carets.append(TextRange{offsetOfColumn(content.location, content.length, column), 0});
    }
    return carets;
}

// --- Ending it --------------------------------------------------------------------------------

void CodeTextView::endColumnSelection()
{
    m_columnRanges.clear();
    m_rectangle.reset();
    m_isDraggingColumns = false;
}

void CodeTextView::setSelectedRanges(const QList<TextRange> &ranges)
{
    const QList<TextRange> before = selectedRanges();
    TextView::setSelectedRanges(ranges);
    const QList<TextRange> after = selectedRanges();
    if (!m_isPlacingVirtualCaret && after != before)
        clearVirtualCaretState();
    if (!m_isSelectingColumns && !m_columnRanges.isEmpty() && after != m_columnRanges)
        endColumnSelection();
}

// An edit from elsewhere (another pane, undo) has already moved the selection along with the
// text; the rows are what is selected now.
void CodeTextView::columnsFollowEdit()
{
    if (m_isSelectingColumns || m_columnRanges.isEmpty())
        return;
    m_columnRanges = selectedRanges();
    m_rectangle.reset();
    if (m_columnRanges.size() < 2)
        endColumnSelection();
}

// --- Mouse ------------------------------------------------------------------------------------

bool CodeTextView::isColumnGesture(const QMouseEvent *event) const
{
    return event->button() == Qt::LeftButton && ((event->modifiers() & Qt::AltModifier) || m_columnSelects);
}

void CodeTextView::beginColumnDrag(const QMouseEvent *event)
{
    closeOpenStep();
    clearVirtualCaretState();
    const ColumnCorner head = cornerAtPoint(viewportToView(event->position()));
    ColumnCorner anchor = head;
    if (event->modifiers() & Qt::ShiftModifier)
        anchor = m_rectangle ? m_rectangle->anchor : cornerAt(selectedRange().location);
    selectRectangle(anchor, head);
    m_isDraggingColumns = true;
    setFocus(Qt::MouseFocusReason);
}

void CodeTextView::mousePressEvent(QMouseEvent *event)
{
    dismissCompletions();
    if (isColumnGesture(event)) {
        beginColumnDrag(event);
        event->accept();
        return;
    }
    // A click that lands where the caret already is still leaves virtual space.
    if (event->button() == Qt::LeftButton)
        clearVirtualCaretState();
    const QPointF clicked = viewportToView(event->position());
    TextView::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && !(event->modifiers() & Qt::ShiftModifier))
        placeCaretInVirtualSpace(clicked);
}

void CodeTextView::mouseDoubleClickEvent(QMouseEvent *event)
{
    // Words and lines are not selected in columns: a double click starts a rectangle again.
    if (isColumnGesture(event)) {
        beginColumnDrag(event);
        event->accept();
        return;
    }
    TextView::mouseDoubleClickEvent(event);
}

void CodeTextView::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_isDraggingColumns || !m_rectangle || !(event->buttons() & Qt::LeftButton)) {
        TextView::mouseMoveEvent(event);
        return;
    }
    const ColumnCorner head = cornerAtPoint(viewportToView(event->position()));
    if (head != m_rectangle->head)
        selectRectangle(m_rectangle->anchor, head);
    // Dragging past an edge scrolls there, a line or column at a time.
    const TextRange headLine = textStorage()->lineContentRange(head.line);
    scrollRangeToVisible(TextRange{offsetOfColumn(headLine.location, headLine.length, head.column), 0});
    event->accept();
}

void CodeTextView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_isDraggingColumns && event->button() == Qt::LeftButton) {
        m_isDraggingColumns = false;
        event->accept();
        return;
    }
    TextView::mouseReleaseEvent(event);
}

// --- Editing every row ------------------------------------------------------------------------

bool CodeTextView::editColumnSelection(const QList<TextRange> &ranges, const QStringList &replacements,
                                       bool deletingBackwards, const QString &actionName)
{
    if (ranges.size() < 2 || ranges.size() != replacements.size())
        return false;
    const TextStorage *storage = textStorage();
    QList<TextRange> targets;
    QStringList texts;
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        TextRange range = ranges[i];
        if (deletingBackwards && range.isEmpty()) {
            // A row at the start of its line keeps the line break before it: deleting it would
            // pull the rows together.
            if (range.location <= 0 || range.location > storage->length()
                || storage->lineStart(storage->lineAt(range.location)) == range.location)
                continue;
            range = TextRange::fromBounds(previousCodePoint(range.location), range.location);
        }
        if (!range.fitsIn(storage->length()))
            continue;
        targets.append(range);
        texts.append(replacements[i]);
    }
    if (targets.isEmpty())
        return false;
    QScopedValueRollback selecting(m_isSelectingColumns, true);
    if (!replaceCharacters(targets, texts, actionName))
        return false;
    // The carets the edit left: rows stay rows, however their lengths changed.
    m_columnRanges = selectedRanges();
    m_rectangle.reset();
    scrollRangeToVisible(TextRange{selectedRange().location, 0});
    return true;
}

void CodeTextView::deleteForward()
{
    if (!hasColumnSelection()) {
        TextView::deleteForward();
        return;
    }
    // A row at its line's end keeps the line break after it, and its caret.
    const TextStorage *storage = textStorage();
    QList<TextRange> targets;
    bool deletes = false;
    for (const TextRange &row : std::as_const(m_columnRanges)) {
        TextRange target = row;
        if (row.isEmpty() && row.location < storage->lineContentRange(storage->lineAt(row.location)).end())
            target = TextRange::fromBounds(row.location, nextCharacter(row.location));
        deletes |= !target.isEmpty();
        targets.append(target);
    }
    if (deletes)
        editColumnSelection(targets, QStringList(targets.size(), QString()), false, tr("Column Delete"));
}

// --- Clipboard --------------------------------------------------------------------------------

QString CodeTextView::columnText() const
{
    QStringList rows;
    rows.reserve(m_columnRanges.size());
    for (const TextRange &row : m_columnRanges)
        rows.append(textOf(row));
    return rows.join(u'\n');
}

void CodeTextView::copy()
{
    const bool anySelected = std::any_of(m_columnRanges.begin(), m_columnRanges.end(),
                                         [](const TextRange &row) { return !row.isEmpty(); });
    if (!hasColumnSelection() || !anySelected) {
        TextView::copy();
        return;
    }
    QGuiApplication::clipboard()->setText(columnText(), QClipboard::Clipboard);
}

void CodeTextView::cut()
{
    const bool anySelected = std::any_of(m_columnRanges.begin(), m_columnRanges.end(),
                                         [](const TextRange &row) { return !row.isEmpty(); });
    if (!hasColumnSelection() || !anySelected || !isEditable()) {
        TextView::cut();
        return;
    }
    closeOpenStep();
    copy();
    editColumnSelection(m_columnRanges, QStringList(m_columnRanges.size(), QString()), false, tr("Cut"));
}

void CodeTextView::paste()
{
    if (hasColumnSelection() && isEditable()) {
        QStringList lines =
            normalizedLineBreaks(QGuiApplication::clipboard()->text(QClipboard::Clipboard)).split(u'\n');
        // A column copied elsewhere often ends with a line break of its own.
        if (lines.size() == m_columnRanges.size() + 1 && lines.last().isEmpty())
            lines.removeLast();
        if (lines.size() == 1 && !lines.first().isEmpty())
            lines = QStringList(m_columnRanges.size(), lines.first());
        if (lines.size() == m_columnRanges.size()) {
            closeOpenStep();
            if (editColumnSelection(m_columnRanges, lines, false, tr("Paste")))
                return;
        }
    }
    TextView::paste();
}
