/*
 * Sets up the code editor's text view and joins its other parts together. Edits in the layout
 * reach the spelling ranges and column rows, selection changes reach the current-line band, and a
 * timer leads to word completion. Display options are stored here and then repainted, while
 * drawing reads them later. Commands change text through one edit step that may be refused, and
 * the session, which may be absent, supplies the line index and the language.
 */
#include "Editor/CodeTextView.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/LineIndex.h"
#include "Core/Languages/LanguageDefinition.h"
#include "Editor/CompletionPopup.h"
#include "Editor/EditorSessionInterface.h"
#include "Platform/NotificationHub.h"
#include "Text/TextLayout.h"
#include "Text/TextStorage.h"

#include <QAction>
#include <QKeyEvent>
#include <QMenu>

#include <algorithm>

CodeTextView::CodeTextView(TextStorage *storage, UndoManager *undoManager, QWidget *parent)
    : TextView(storage, undoManager, parent)
{
    // The pane frames the editor; a frame of its own would set the text off from the gutter.
    setFrameShape(QFrame::NoFrame);
    // `m_theme` already holds its default here, so the view has colours before a theme is set.
    applyTheme();
    connect(textLayout(), &TextLayout::textEdited, this, &CodeTextView::misspellingsFollowEdit);
    // After the text view has moved the selection along with the edit.
    connect(textLayout(), &TextLayout::textEdited, this, &CodeTextView::columnsFollowEdit);
    // Single shot, so one pause in typing leads to one completion run until the timer is started
    // again.
    m_completionTimer.setSingleShot(true);
    connect(&m_completionTimer, &QTimer::timeout, this, &CodeTextView::runScheduledCompletion);
    connect(this, &TextView::selectionChanged, this, &CodeTextView::followCurrentLine);
}

CodeTextView::~CodeTextView() = default;

EditorSessionInterface *CodeTextView::session() const
{
    return m_session;
}

void CodeTextView::setSession(EditorSessionInterface *session)
{
    // Held by a `QPointer`, not owned: it turns null when the session is destroyed, which is why
    // its users test it first.
    m_session = session;
}

void CodeTextView::applyTheme()
{
    setBackgroundColor(m_theme.background);
    setInsertionPointColor(m_theme.caret);
    setSelectionColor(m_theme.selection);
    setTextColor(m_theme.foreground);
    viewport()->update();
}

void CodeTextView::setShowsInvisibles(bool shows)
{
    m_showsInvisibles = shows;
    viewport()->update();
}

void CodeTextView::setShowsIndentGuides(bool shows)
{
    m_showsIndentGuides = shows;
    viewport()->update();
}

void CodeTextView::setShowsWrapIndicators(bool shows)
{
    m_showsWrapIndicators = shows;
    viewport()->update();
}

void CodeTextView::setHighlightsCurrentLine(bool highlights)
{
    m_highlightsCurrentLine = highlights;
    viewport()->update();
}

void CodeTextView::setIndentWidth(int width)
{
    m_indentWidth = std::max(width, 1);
    viewport()->update();
}

void CodeTextView::setVirtualColumns(int columns)
{
    // Zero means the caret stands in real text, so a negative count is taken as that.
    m_virtualColumns = std::max(columns, 0);
    viewport()->update();
}

// --- Commands -------------------------------------------------------------------------------

void CodeTextView::goToLine(qint64 line)
{
    if (!m_session)
        return;
    const LineIndex &index = m_session->currentLineIndex();
    // With 10 lines, 0 becomes 1 and 99 becomes 10. The inner `max` keeps the upper bound from
    // dropping below 1, which `std::clamp` does not allow.
    const qint64 number = std::clamp<qint64>(line, 1, std::max<qint64>(index.lineCount(), 1));
    // The index counts lines from 0, hence `number - 1`; the clamp keeps the offset within the
    // storage.
    const qsizetype start = std::clamp<qsizetype>(index.start(number - 1), 0, textStorage()->length());
    const TextRange lineRange = lineRangeForRange(TextRange{start, 0});
    // The caret must be placed before the last call, which centres whatever is selected.
    setSelectedRange(TextRange{lineRange.location, 0});
    scrollRangeToVisible(lineRange);
    centerSelectionInVisibleArea();
}

const LanguageDefinition &CodeTextView::language() const
{
    return m_session ? m_session->document().language() : LanguageDefinition::plainText();
}

bool CodeTextView::performEdit(const QList<TextRange> &ranges, const QStringList &replacements,
                               const QString &actionName, const QList<TextRange> &selection)
{
    // The base asks (registering the undo step), replaces, announces and names the step.
    if (!replaceCharacters(ranges, replacements, actionName))
        return false;
    // Set after the replacement, so these offsets count in the new text, not the old.
    if (!selection.isEmpty())
        setSelectedRanges(selection);
    return true;
}

// --- Shared routines ------------------------------------------------------------------------

CodeTextView::LineBounds CodeTextView::lineBounds(qsizetype offset) const
{
    const TextStorage *storage = textStorage();
    offset = std::clamp<qsizetype>(offset, 0, storage->length());
    const TextRange line = lineRangeForRange(TextRange{offset, 0});
    qsizetype length = line.length;
    // A loop, because "\r\n" is two units: a line "ab\r\n" at 10 has length 4 and gives {10, 2}.
    // An empty line comes down to 0.
    while (length > 0 && isLineTerminator(storage->characterAt(line.location + length - 1)))
        --length;
    return LineBounds{line.location, length};
}

qreal CodeTextView::characterWidth() const
{
    return textLayout()->spaceWidth();
}

// --- Events, focus and menu -------------------------------------------------------------------

bool CodeTextView::event(QEvent *event)
{
    // While the completion list is shown, its keys come before the window's shortcuts.
    if (event->type() == QEvent::ShortcutOverride && isCompletionKey(static_cast<QKeyEvent *>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary key press instead of
        // triggering a shortcut.
        event->accept();
        return true;
    }
    return TextView::event(event);
}

void CodeTextView::focusInEvent(QFocusEvent *event)
{
    TextView::focusInEvent(event);
    if (m_session)
        Q_EMIT NotificationHub::shared().editorDidBecomeFirstResponder(m_session);
}

void CodeTextView::focusOutEvent(QFocusEvent *event)
{
    dismissCompletions();
    TextView::focusOutEvent(event);
}

void CodeTextView::hideEvent(QHideEvent *event)
{
    // A view can be hidden while it has no focus to lose, so `focusOutEvent` alone would not cover
    // this.
    dismissCompletions();
    TextView::hideEvent(event);
}

void CodeTextView::scrollContentsBy(int dx, int dy)
{
    // The base scrolls first, so that the list is placed by the word's new position.
    TextView::scrollContentsBy(dx, dy);
    // The list stays with the word it completes.
    if (isShowingCompletions())
        placeCompletions(rangeForUserCompletion());
}

QMenu *CodeTextView::createContextMenu()
{
    QMenu *menu = TextView::createContextMenu();
    if (!menu)
        return nullptr;
    // Looks up the word at `m_menuOffset`, so that offset has to be set before the menu is built.
    addCorrections(menu);
    menu->addSeparator();
    menu->addAction(tr("Toggle Comment"), this, &CodeTextView::contextToggleComment);
    menu->addAction(tr("Duplicate Line"), this, &CodeTextView::contextDuplicateLine);
    return menu;
}
