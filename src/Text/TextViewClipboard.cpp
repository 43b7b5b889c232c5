/*
 * Moves text between the view and the clipboards and handles dragging it out and dropping it in.
 * Every change goes through replaceCharacters, with one text for each range, and text coming in
 * has its line breaks normalized first. startDrag and dropEvent work as a pair: a drop on this
 * same view arrives while startDrag still waits in exec, reads m_dragSource for the ranges being
 * dragged, and sets m_droppedOnSelf so that startDrag does not remove them a second time.
 * m_dropCaret is the offset where a drop would land, or -1 when none is shown.
 */
#include "Text/TextView.h"

#include "Text/TextStorage.h"

#include <QClipboard>
#include <QDrag>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>

#include <algorithm>

// The clipboards, and dragging text out of the view and dropping text into it.

QString TextView::textForRanges(const QList<TextRange> &ranges) const
{
    // Carets add nothing, not even a blank line: the ranges "ab", a caret and "cd" give "ab\ncd".
    QStringList parts;
    for (const TextRange &range : ranges) {
        if (!range.isEmpty())
            parts.append(m_storage->substring(range).value_or(QString()));
    }
    return parts.join(QLatin1Char('\n'));
}

void TextView::copy()
{
    // With no text selected the clipboard keeps what it had.
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
}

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
    // m_head is read after the replacement has succeeded, so the view scrolls to where the caret
    // ended up.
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
        // With three carets, "a\nb\nc" gives one letter to each. With a trailing line break it
        // splits into four parts, so each caret gets the whole text.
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

void TextView::pasteSelectionClipboard(qsizetype offset)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    // Only some platforms, such as X11, have a selection clipboard; elsewhere this does nothing.
    if (!m_editable || !clipboard->supportsSelection())
        return;
    const QString text = normalizedLineBreaks(clipboard->text(QClipboard::Selection));
    if (text.isEmpty())
        return;
    closeOpenStep();
    // The text goes in at the given offset with length 0, so selected text is not replaced as it
    // is by paste().
    if (replaceCharacters(TextRange{std::clamp<qsizetype>(offset, 0, m_storage->length()), 0}, text, tr("Paste")))
        scrollRangeToVisible(TextRange{m_head, 0});
}

// Drags the selection out of the view; a move to elsewhere takes what was dragged away.
void TextView::startDrag()
{
    auto *mime = new QMimeData;
    mime->setText(selectedText());
    auto *drag = new QDrag(this);
    // The drag takes ownership of the mime data.
    drag->setMimeData(mime);
    // Kept apart from m_selection, which a drop on this view changes before exec returns.
    m_dragSource = m_selection;
    m_droppedOnSelf = false;
    // exec returns only when the drag is over; this view's own drag and drop events are handled
    // inside it.
    const Qt::DropAction action = drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::MoveAction);
    if (action == Qt::MoveAction && !m_droppedOnSelf && m_editable) {
        QList<TextRange> source;
        for (const TextRange &range : std::as_const(m_dragSource)) {
            // The text may have become shorter while exec ran, so ranges that no longer fit are
            // left out.
            if (!range.isEmpty() && range.fitsIn(m_storage->length()))
                source.append(range);
        }
        if (!source.isEmpty())
            replaceCharacters(source, QStringList(source.size(), QString()), tr("Drag"));
    }
    // dropEvent takes a non-empty m_dragSource as the sign that a drag of this view's own text is
    // under way.
    m_dragSource.clear();
}

void TextView::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_editable || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    dragMoveEvent(event);
}

void TextView::dragMoveEvent(QDragMoveEvent *event)
{
    if (!m_editable || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Both the old and the new place of the drop caret are repainted, the old one to erase it.
    const qsizetype previous = m_dropCaret;
    m_dropCaret = characterIndexForInsertion(viewportToView(event->position()));
    if (previous >= 0)
        updateParagraphs(previous, previous);
    updateParagraphs(m_dropCaret, m_dropCaret);
    // Dragging within the view moves unless Control is held; text from elsewhere is copied where
    // the source allows it.
    const bool copies = event->modifiers() & Qt::ControlModifier;
    if (event->source() == this && !copies && (event->possibleActions() & Qt::MoveAction))
        event->setDropAction(Qt::MoveAction);
    else if (event->possibleActions() & Qt::CopyAction)
        event->setDropAction(Qt::CopyAction);
    else
        event->setDropAction(event->proposedAction());
    // acceptProposedAction() would put the proposed action back in place of the one just chosen.
    event->accept();
}

void TextView::dragLeaveEvent(QDragLeaveEvent *event)
{
    if (m_dropCaret >= 0)
        updateParagraphs(m_dropCaret, m_dropCaret);
    m_dropCaret = -1;
    event->accept();
}

void TextView::dropEvent(QDropEvent *event)
{
    // Comes before the test below, so a refused drop also takes its caret away.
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
    // Set even for a drop that changes nothing: exec still reports a move then, and startDrag
    // would delete the text.
    if (fromSelf)
        m_droppedOnSelf = true;
    if (moves) {
        // Dropped on itself: nothing moves.
        const bool ontoSource = std::any_of(m_dragSource.begin(), m_dragSource.end(), [&](const TextRange &r) {
            // Both ends count: for a source from 5 to 10, offsets 5 and 10 would leave the text
            // where it is.
            return offset >= r.location && offset <= r.end();
        });
        if (ontoSource) {
            event->setDropAction(Qt::MoveAction);
            event->accept();
            return;
        }
        QList<TextRange> ranges;
        QStringList texts;
        // Counts the characters removed ahead of the drop. Moving the three at 2 to 5 to offset 10
        // leaves the text starting at 10 - 3 = 7, so 7 to 10 is selected.
        qsizetype removedBefore = 0;
        for (const TextRange &range : std::as_const(m_dragSource)) {
            if (range.isEmpty())
                continue;
            ranges.append(range);
            texts.append(QString());
            if (range.end() <= offset)
                removedBefore += range.length;
        }
        // Removal and insertion are one change, so all offsets refer to the text before it. The
        // insertion may come last here because replaceCharacters sorts by location.
        ranges.append(TextRange{offset, 0});
        texts.append(text);
        if (replaceCharacters(ranges, texts, tr("Drag"))) {
            const qsizetype start = offset - removedBefore;
            setSelection(start, start + text.size());
        }
        event->setDropAction(Qt::MoveAction);
    } else {
        if (replaceCharacters(TextRange{offset, 0}, text, tr("Drag")))
            setSelection(offset, offset + text.size());
        event->setDropAction(Qt::CopyAction);
    }
    event->accept();
    setFocus(Qt::MouseFocusReason);
}
