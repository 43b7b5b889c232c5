#include "Editor/CodeTextView.h"

#include "Editor/EditorSessionInterface.h"
#include "Text/TextStorage.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <limits>

// Virtual space: with it allowed, the caret may stand to the right of a line's end. It stays
// at the line's end in the text and `m_virtualColumns` says how far beyond it it is drawn;
// typing there first fills the gap with spaces (CodeTextViewTyping.cpp). Vertical moves go
// by lines of the text and keep their column across shorter lines.

std::optional<qsizetype> CodeTextView::soleCaret() const
{
    const QList<TextRange> selection = selectedRanges();
    if (selection.size() != 1 || !selection.first().isEmpty())
        return std::nullopt;
    return selection.first().location;
}

void CodeTextView::placeVirtualCaret(VirtualSpace::Caret caret)
{
    {
        QScopedValueRollback placing(m_isPlacingVirtualCaret, true);
        setSelectedRange(TextRange{caret.location, 0});
    }
    setVirtualColumns(int(std::clamp<qsizetype>(caret.columns, 0, std::numeric_limits<int>::max())));
    scrollRangeToVisible(TextRange{caret.location, 0});
    if (m_session)
        m_session->updateCaretInfo();
}

void CodeTextView::moveSelection(Movement movement, bool extendSelection)
{
    // Every move the text view makes starts from the text, not from virtual space.
    clearVirtualCaretState();
    TextView::moveSelection(movement, extendSelection);
}

void CodeTextView::moveRight()
{
    m_verticalTargetColumn.reset();
    const std::optional<qsizetype> caret = soleCaret();
    if (m_allowsVirtualSpace && caret) {
        const LineBounds line = lineBounds(*caret);
        if (*caret >= line.start + line.contentLength) {
            setVirtualColumns(m_virtualColumns + 1);
            if (m_session)
                m_session->updateCaretInfo();
            return;
        }
    }
    TextView::moveRight();
}

void CodeTextView::moveLeft()
{
    m_verticalTargetColumn.reset();
    if (m_virtualColumns >= 1) {
        setVirtualColumns(m_virtualColumns - 1);
        if (m_session)
            m_session->updateCaretInfo();
        return;
    }
    TextView::moveLeft();
}

void CodeTextView::moveUp()
{
    if (!moveVertically(-1))
        TextView::moveUp();
}

void CodeTextView::moveDown()
{
    if (!moveVertically(1))
        TextView::moveDown();
}

bool CodeTextView::moveVertically(qsizetype lines)
{
    const std::optional<qsizetype> caret = soleCaret();
    if (!m_allowsVirtualSpace || !caret)
        return false;
    const TextStorage *storage = textStorage();
    const qsizetype line = storage->lineAt(*caret);
    const qsizetype target = line + lines;
    if (target < 0 || target >= storage->lineCount())
        return false;
    const qsizetype column =
        m_verticalTargetColumn.value_or(std::max<qsizetype>(*caret - storage->lineStart(line), 0) + m_virtualColumns);
    const TextRange content = storage->lineContentRange(target);
    const qsizetype location = offsetOfColumn(content.location, content.length, column);
    // Inside the line the caret snaps to a character's start and has no virtual part.
    const qsizetype virtualPart = column > content.length ? column - content.length : 0;
    closeOpenStep();
    placeVirtualCaret(VirtualSpace::Caret{location, virtualPart});
    m_verticalTargetColumn = column;
    return true;
}

void CodeTextView::placeCaretInVirtualSpace(const QPointF &clickedAt)
{
    const std::optional<qsizetype> caret = soleCaret();
    if (!m_allowsVirtualSpace || !caret)
        return;
    const LineBounds line = lineBounds(*caret);
    if (*caret < line.start + line.contentLength)
        return;
    const qsizetype columns = VirtualSpace::columns(clickedAt.x(), caretRectForOffset(*caret).left(), characterWidth());
    if (columns <= 0)
        return;
    setVirtualColumns(int(std::min<qsizetype>(columns, std::numeric_limits<int>::max())));
    if (m_session)
        m_session->updateCaretInfo();
}
