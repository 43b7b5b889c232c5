/*
 * Turns text changes and completion requests into a popup list and puts the chosen word into the
 * text. A change restarts a timer, and the scheduled run checks the view's state before it calls
 * complete(), which gathers candidates and records the word's start, its prefix and the list
 * found. While the list shows, keyPressEvent() offers it the key first; other keys go to TextView,
 * and two counters read before and after tell whether to narrow the list, close it or leave it.
 */
#include "Editor/CodeTextView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Editor/CompletionPopup.h"
#include "Editor/EditorSessionInterface.h"
#include "Editor/WordCompletion.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"

#include <QKeyEvent>

#include <algorithm>
#include <iterator>

// Word completion: the words of the language and of the text around the caret that continue
// the word being typed, offered on request or after a pause in typing, in a list that the
// keys move through while typing goes on.

namespace {

// How far back the word being completed is looked for: longer words are completed from their
// last part.
constexpr qsizetype partialWordReach = 1024;

// The keypad flag is masked out because Qt sets it on keypad keys such as Enter, which must still
// reach the list. Shift, Control or Alt make the key not plain.
bool isPlainKey(const QKeyEvent *event)
{
    return (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
}

} // namespace

void CodeTextView::didChangeText()
{
    TextView::didChangeText();
    // Counted so that keyPressEvent() can tell a key that edited the text from one that only moved
    // the caret.
    ++m_textChanges;
    scheduleCompletion();
}

// --- The pause --------------------------------------------------------------------------------

void CodeTextView::scheduleCompletion()
{
    // Stopping comes before the checks, so a pause already running does not outlive a switch to
    // read-only or to no completion while typing.
    m_completionTimer.stop();
    if (!m_completesWhileTyping || !isEditable())
        return;
    m_completionTimer.start(completionDelay);
}

bool CodeTextView::isCompletionScheduled() const
{
    return m_completionTimer.isActive();
}

// The conditions are tested again here, since the view may have changed during the pause.
void CodeTextView::runScheduledCompletion()
{
    // A list that opens in a pane the user has just left could not be answered from the keys.
    if (!m_completesWhileTyping || !isEditable() || !hasFocus())
        return;
    const QList<TextRange> selection = selectedRanges();
    // Only a lone caret qualifies: a selection or several carets would leave it open which word is
    // being typed.
    if (selection.size() != 1 || !selection.first().isEmpty())
        return;
    // After a pause the word needs a length of at least two: "p" opens nothing, "pr" may.
    // complete() has no such minimum, so a request works from one letter.
    if (rangeForUserCompletion().length > 1)
        complete();
}

// --- Candidates -------------------------------------------------------------------------------

TextRange CodeTextView::rangeForUserCompletion() const
{
    const qsizetype end = selectedRange().end();
    const qsizetype lineStart = lineRangeForRange(TextRange{end, 0}).location;
    // Never reaches into the line above. With the line starting at 5000 and the caret at 7000, the
    // search starts at 5976; with the line starting at 6900, it starts there.
    const qsizetype from = std::max(lineStart, end - partialWordReach);
    const QString before = textOf(TextRange::fromBounds(from, end));
    // wordStart() counts from the beginning of the copied piece, so its result is moved by from to
    // become a position in the text.
    return TextRange::fromBounds(from + WordCompletion::wordStart(before), end);
}

QStringList CodeTextView::completions(TextRange partialWordRange) const
{
    // An empty partial word would match every word, and a range beyond the text has nothing to
    // read; both give no candidates.
    if (partialWordRange.isEmpty() || !partialWordRange.fitsIn(textStorage()->length()))
        return {};
    const QString partial = textOf(partialWordRange);
    const qsizetype partialCharacters = WordCompletion::characterCount(partial);
    QStringList candidates;
    if (m_session) {
        const LanguageDefinition &language = m_session->document().language();
        for (const QStringList *words : {&language.keywords1, &language.keywords2, &language.types}) {
            for (const QString &word : *words) {
                // The partial word itself is never offered: a candidate must be longer both in
                // QString units and in characters as characterCount() counts them. The match is
                // case-sensitive.
                if (word.size() > partial.size() && word.startsWith(partial)
                    && WordCompletion::characterCount(word) > partialCharacters)
                    candidates.append(word);
            }
        }
    }
    candidates.append(documentWords(partial, partialWordRange));
    return WordCompletion::sorted(candidates);
}

QStringList CodeTextView::documentWords(const QString &prefix, TextRange range) const
{
    // Only the window around the word is copied and searched, not the text as a whole.
    const TextRange window = WordCompletion::scanWindow(range.location, textStorage()->length());
    if (window.isEmpty())
        return {};
    return WordCompletion::wordsStartingWith(textOf(window), prefix);
}

// --- The list ---------------------------------------------------------------------------------

void CodeTextView::complete()
{
    if (selectedRanges().size() != 1) {
        dismissCompletions();
        return;
    }
    const TextRange partial = rangeForUserCompletion();
    const QStringList candidates = completions(partial);
    // These three fields are the starting point that refreshCompletions() narrows from, so they
    // must describe the same moment. Narrowing leaves them as they are.
    m_completionStart = partial.location;
    m_completionPrefix = textOf(partial);
    m_completionCandidates = candidates;
    if (candidates.isEmpty()) {
        dismissCompletions();
        return;
    }
    showCompletions(candidates, partial);
}

void CodeTextView::showCompletions(const QStringList &candidates, TextRange partialWord)
{
    // Built at first need and then reused, so chosen is connected once and a word is not accepted
    // twice.
    if (!m_completionPopup) {
        m_completionPopup = new CompletionPopup(this);
        connect(m_completionPopup, &CompletionPopup::chosen, this, &CodeTextView::acceptCompletion);
    }
    // Set only when they change: either makes the list lay itself out again.
    if (m_completionPopup->font() != font())
        m_completionPopup->setFont(font());
    m_completionPopup->setColors(m_theme.background, m_theme.foreground, m_theme.selection);
    // Tells keyPressEvent() that the list was filled while the key was being handled.
    ++m_completionShows;
    m_completionPopup->setCandidates(candidates);
    placeCompletions(partialWord);
}

void CodeTextView::placeCompletions(TextRange partialWord)
{
    // Anchored at the word's start rather than at the caret, so the list stays put while the word
    // grows.
    const QRectF caret = caretRectForOffset(partialWord.location);
    const QPointF bottom = viewToViewport(caret.bottomLeft());
    const QPointF top = viewToViewport(caret.topLeft());
    m_completionPopup->place(viewport()->mapToGlobal(bottom.toPoint()), viewport()->mapToGlobal(top.toPoint()));
}

CompletionPopup *CodeTextView::completionPopup() const
{
    return m_completionPopup;
}

bool CodeTextView::isShowingCompletions() const
{
    return m_completionPopup && m_completionPopup->isVisible();
}

void CodeTextView::dismissCompletions()
{
    if (m_completionPopup)
        m_completionPopup->hide();
}

// Brings an open list into line with the text after an edit; a closed list stays closed.
void CodeTextView::refreshCompletions()
{
    if (!isShowingCompletions())
        return;
    const QList<TextRange> selection = selectedRanges();
    const TextRange partial = rangeForUserCompletion();
    if (selection.size() != 1 || !selection.first().isEmpty() || partial.isEmpty()) {
        dismissCompletions();
        return;
    }
    const QString prefix = textOf(partial);
    // With the list collected for "pri", typing on to "prin" narrows it, and deleting back to
    // "pri" brings the dropped words back from the stored candidates. Deleting to "pr" leaves that
    // prefix, so the candidates must be collected again.
    if (partial.location != m_completionStart || !prefix.startsWith(m_completionPrefix)) {
        complete();
        return;
    }
    const QStringList candidates = WordCompletion::narrowed(m_completionCandidates, prefix);
    // An unchanged list is not shown again, which leaves the popup as it stands.
    if (candidates.isEmpty())
        dismissCompletions();
    else if (candidates != m_completionPopup->candidates())
        showCompletions(candidates, partial);
}

void CodeTextView::acceptCompletion(const QString &word)
{
    // Worked out anew, because the word may have grown since the list was first shown; the whole
    // of it is replaced, not just added to.
    const TextRange partial = rangeForUserCompletion();
    dismissCompletions();
    // A step of its own, apart from the typing before it.
    closeOpenStep();
    if (UndoManager *undo = undoManager()) {
        undo->breakCoalescing();
        undo->endImplicitStep();
    }
    if (!replaceCharacters(partial, word, tr("Complete Word")))
        return;
    // The word just chosen is not offered for completion again.
    m_completionTimer.stop();
    scrollRangeToVisible(TextRange{selectedRange().end(), 0});
}

// Returns true when the list has used the key up. On false the caller passes it on to TextView.
bool CodeTextView::handleCompletionKey(QKeyEvent *event)
{
    if (!isCompletionKey(event))
        return false;
    switch (event->key()) {
    case Qt::Key_Escape:
        dismissCompletions();
        return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
        m_completionPopup->moveCurrent(event->key() == Qt::Key_Up ? -1 : 1);
        return true;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // One row less than a full page, so that a row of the old page remains in view: with 8
        // visible rows the step is 7.
        m_completionPopup->moveCurrent((event->key() == Qt::Key_PageUp ? -1 : 1) * (CompletionPopup::visibleRows - 1));
        return true;
    default:
        // Return, Enter and Tab accept; with no entry chosen they go on as usual.
        if (m_completionPopup->currentIndex() < 0) {
            // The list closes before the key goes on, so the line break or tab is typed without
            // it.
            dismissCompletions();
            return false;
        }
        acceptCompletion(m_completionPopup->currentCandidate());
        return true;
    }
}

bool CodeTextView::isCompletionKey(const QKeyEvent *event) const
{
    static constexpr Qt::Key keys[] = {Qt::Key_Escape,   Qt::Key_Up,     Qt::Key_Down,  Qt::Key_PageUp,
                                       Qt::Key_PageDown, Qt::Key_Return, Qt::Key_Enter, Qt::Key_Tab};
    // With a modifier held these keys keep their usual meaning, so Shift+Up still extends the
    // selection instead of moving through the list.
    return isShowingCompletions() && isPlainKey(event) && std::find(std::begin(keys), std::end(keys), event->key()) != std::end(keys);
}

void CodeTextView::keyPressEvent(QKeyEvent *event)
{
    if (isShowingCompletions() && handleCompletionKey(event)) {
        event->accept();
        return;
    }
    const quint64 changes = m_textChanges;
    const quint64 shows = m_completionShows;
    const QList<TextRange> selection = selectedRanges();
    TextView::keyPressEvent(event);
    // If the list was shown during the key's own handling, its candidates already fit the text and
    // must not be refreshed or dismissed.
    if (!isShowingCompletions() || shows != m_completionShows)
        return;
    // Typing goes on with the list; moving the caret away ends it.
    if (changes != m_textChanges)
        refreshCompletions();
    else if (selection != selectedRanges())
        dismissCompletions();
}
