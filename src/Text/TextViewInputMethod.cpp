/*
 * Takes composed and committed text from input methods and answers their questions about the text
 * around the caret. inputMethodEvent removes the previous composition, applies the commit or
 * replacement, and then shows the new composition, which lives in the layout and not in the
 * storage. Most positions exchanged count from the start of inputMethodWindow(), so the event and
 * the queries must use the same window.
 */
#include "Text/TextView.h"

#include "Text/TextLayout.h"
#include "Text/TextStorage.h"

#include <QInputMethodEvent>

#include <algorithm>

namespace {

// How much of a line input methods see around the caret: enough for any real sentence, and
// bounded on a line of megabytes.
constexpr qsizetype inputMethodReach = 1024;
// Input methods ask for the selected text; a selection larger than this is not handed over.
constexpr qsizetype inputMethodSelectionLimit = 65536;

} // namespace

TextRange TextView::inputMethodWindow() const
{
    // With the caret at 5000 in a line from 0 to 20000, the window runs from 3976 to 6024; near
    // the ends of the line it stops there.
    const TextRange content = m_storage->lineContentRange(m_storage->lineAt(m_head));
    const qsizetype from = std::max(content.location, m_head - inputMethodReach);
    const qsizetype to = std::min(content.end(), m_head + inputMethodReach);
    return TextRange::fromBounds(from, std::max(from, to));
}

void TextView::inputMethodEvent(QInputMethodEvent *event)
{
    if (!m_editable) {
        event->ignore();
        return;
    }
    closeOpenStep();
    const QString preedit = event->preeditString();
    const QString commit = event->commitString();
    // A replacement can come with an empty commit string, which deletes text, so it is tested
    // apart from the commit.
    const bool replaces = event->replacementStart() != 0 || event->replacementLength() != 0;
    // The composition is cleared before the text changes, because its offset belongs to the text
    // as it was; -1 means there is none.
    m_layout->setPreedit(-1, QString());
    if (!commit.isEmpty() || replaces) {
        if (replaces) {
            const qsizetype length = m_storage->length();
            // The start counts from the caret and may be negative: caret 10 with start -3 and
            // length 3 replaces 7 to 10. Both ends are clamped to the text.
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
    // Without a cursor attribute the caret stands at the end of the composed text.
    m_preeditCursor = int(preedit.size());
    for (const QInputMethodEvent::Attribute &attribute : event->attributes()) {
        if (attribute.type == QInputMethodEvent::Cursor) {
            m_preeditCursor = attribute.start;
        } else if (attribute.type == QInputMethodEvent::Selection && preedit.isEmpty()) {
            // The window is computed anew, as a commit may have moved m_head. The attribute's
            // start counts from it, just as the answer to ImCursorPosition does.
            const TextRange window = inputMethodWindow();
            const qsizetype anchor = window.location + attribute.start;
            setSelection(anchor, anchor + attribute.length);
        }
    }
    if (!preedit.isEmpty()) {
        // Any selected text has been replaced by now, so the composition is anchored where the
        // primary range begins.
        m_layout->setPreedit(selectedRange().location, preedit);
        scrollRangeToVisible(TextRange{selectedRange().location, 0});
    }
    restartCaretBlink();
    event->accept();
}

QVariant TextView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    const TextRange window = inputMethodWindow();
    // The viewport lies inside the scroll area, so its position is added to get from viewport to
    // widget coordinates.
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
        // During composition the rectangle follows the caret within the composed text, so that an
        // input method can place its popup beside it.
        const QRectF caret = m_layout->preeditOffset() >= 0
                                 ? m_layout->preeditCaretRect(m_preeditCursor).translated(textContainerOrigin())
                                 : caretRectForOffset(m_head);
        return toWidget(caret);
    }
    case Qt::ImAnchorRectangle:
        return toWidget(caretRectForOffset(m_anchor));
    case Qt::ImCursorPosition:
        // In the window from 3976 to 6024, a caret at 5000 is reported as 1024.
        return int(m_head - window.location);
    case Qt::ImAnchorPosition:
        // The anchor may lie on another line, outside the window, and is then reported as the
        // nearer end.
        return int(std::clamp<qsizetype>(m_anchor - window.location, 0, window.length));
    case Qt::ImAbsolutePosition:
        // Counts from the start of the whole text, unlike the two positions above.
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
        // An invalid value states no limit.
        return QVariant();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}
