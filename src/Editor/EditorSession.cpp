#include "Editor/EditorSession.h"

#include "Core/Documents/DocumentHighlighting.h"
#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/LineIndex.h"
#include "Core/Plugins/PluginCaretSignal.h"
#include "Core/Settings/AppSettings.h"
#include "Editor/CodeTextView.h"
#include "Editor/DocumentLoadingView.h"
#include "Editor/DocumentMapView.h"
#include "Editor/EditorContainerView.h"
#include "Editor/GutterView.h"
#include "Platform/MainThread.h"
#include "Platform/NotificationHub.h"
#include "Text/TextLayout.h"
#include "Text/TextReplacements.h"
#include "Text/TextStorage.h"
#include "Text/UndoManager.h"

#include <QApplication>
#include <QEvent>
#include <QScrollBar>

#include <algorithm>
#include <array>

namespace {

constexpr std::array<std::pair<char16_t, char16_t>, 3> bracketPairs{{{u'(', u')'}, {u'[', u']'}, {u'{', u'}'}}};

// Lays out before the repaint what an edit at the caret changed, so that a change of the
// text's width reaches the scroll bar first. Unwrapped, the other rows stand where they were;
// rows of wrapped lines are estimated until laid out, so all in view are measured.
void layOutEditedLines(const CodeTextView &view, const TextStorage &storage)
{
    TextLayout *layout = view.textLayout();
    if (layout->wrapsLines()) {
        layout->ensureLayout(view.visibleRect().translated(-view.textContainerOrigin()));
        return;
    }
    const qsizetype line = storage.lineAt(std::min(view.selectedRange().location, storage.length()));
    layout->ensureLayout(layout->paragraphsRect(std::max<qsizetype>(line - 1, 0), line));
}

} // namespace

const QStringList &EditorSession::proseLanguageIDs()
{
    static const QStringList ids{"normal", "markdown", "latex", "tex", "txt2tags", "nfo"};
    return ids;
}

EditorSession::EditorSession(EditorDocument &document, const QUuid &paneID)
    : m_document(&document)
    , m_documentID(document.id())
    , m_paneID(paneID)
    , m_storage(document.textStorage())
{
    MainThread::assertCurrent(Q_FUNC_INFO);
    m_pendingHighlight.setSingleShot(true);
    m_pendingHighlight.setInterval(highlightDelay);
    connect(&m_pendingHighlight, &QTimer::timeout, this, [this] {
        if (m_isTornDown || !hasViews())
            return;
        highlightPass();
        // The pass may have recoloured under the marks; they go back on top.
        markFindRanges();
        if (m_isSpellChecking)
            checkSpelling();
    });
    m_pendingSpelling.setSingleShot(true);
    m_pendingSpelling.setInterval(highlightDelay);
    connect(&m_pendingSpelling, &QTimer::timeout, this, &EditorSession::checkSpelling);

    auto *view = new CodeTextView(&m_storage, &document.documentUndoManager());
    view->setEditable(true);
    view->setTextContainerInset(QSizeF(6, 6));
    view->resize(600, 400);
    auto *gutter = new GutterView;
    auto *map = new DocumentMapView;
    gutter->setSession(this);
    map->setSession(this);
    m_textView = view;
    m_gutter = gutter;
    m_documentMap = map;
    m_containerView = new EditorContainerView(gutter, view, map);
    if (document.isLoading())
        new DocumentLoadingView(document, m_containerView);

    view->setSession(this);
    m_observations.push_back(connect(view, &TextView::textChanged, this, &EditorSession::textDidChange));
    m_observations.push_back(
        connect(view, &TextView::selectionChanged, this, &EditorSession::textViewDidChangeSelection));
    m_observations.push_back(
        connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &EditorSession::boundsDidChange));
    m_observations.push_back(
        connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, &EditorSession::sidewaysBoundsDidChange));
    view->viewport()->installEventFilter(this);
    // An edit repaints the numbers of the rows it moved, not the whole gutter. Rows that only
    // show other text keep their numbers (the caret's line is the gutter's own to follow).
    TextLayout *layout = view->textLayout();
    m_observations.push_back(connect(layout, &TextLayout::rowsMoved, gutter,
                                     [gutter](qsizetype firstRow) { gutter->updateRows(firstRow, -1); }));

    applySettings(false);
    repaintVisible();

    // Delivered in a later pass of the event loop, when every value of the change is in place.
    m_settingsSubscription =
        connect(&AppSettings::shared(), &AppSettings::changed, this, [this] { applySettings(true); }, Qt::QueuedConnection);
}

EditorSession::~EditorSession()
{
    tearDown();
    delete m_containerView.data();
}

void EditorSession::installAsDocumentSessions()
{
    DocumentSession::setFactory([](EditorDocument &document, const QUuid &paneID) {
        return std::unique_ptr<DocumentSession>(std::make_unique<EditorSession>(document, paneID));
    });
}

EditorSession *EditorSession::in(EditorDocument &document, const QUuid &pane)
{
    return dynamic_cast<EditorSession *>(document.session(pane));
}

CodeTextView *EditorSession::textView() const
{
    return m_textView;
}

QObject *EditorSession::commandTarget() const
{
    return m_textView;
}

GutterView *EditorSession::gutter() const
{
    return m_gutter;
}

DocumentMapView *EditorSession::documentMap() const
{
    return m_documentMap;
}

EditorContainerView *EditorSession::containerView() const
{
    return m_containerView;
}

TextLayout *EditorSession::layoutManager() const
{
    return m_textView ? m_textView->textLayout() : nullptr;
}

TextStorage &EditorSession::storage() const
{
    return m_storage;
}

bool EditorSession::hasViews() const
{
    return m_textView && m_gutter && m_documentMap && m_containerView;
}

DocumentHighlighting *EditorSession::highlighter() const
{
    return m_document->highlighter();
}

// --- Painting ---------------------------------------------------------------------------------

void EditorSession::repaintVisible()
{
    DocumentHighlighting *colours = highlighter();
    if (!colours || !hasViews())
        return;
    colours->resetStates();
    highlightPass();
}

void EditorSession::highlightPass()
{
    DocumentHighlighting *colours = highlighter();
    if (!colours)
        return;
    colours->highlight(m_storage, m_textView->visibleCharacterRange(), m_document->lineIndex());
    if (colours->wantsAnotherPass())
        scheduleHighlight();
}

void EditorSession::highlightEditedLines()
{
    DocumentHighlighting *colours = highlighter();
    // Only an edit in view is coloured at once: the lines it may recolour are those from it to
    // the bottom of the view, from the line before the caret's (a line break typed splits it).
    const TextRange visible = m_textView->visibleCharacterRange();
    const TextRange selection = m_textView->selectedRange();
    if (!colours || m_storage.length() == 0 || selection.location < visible.location || selection.end() > visible.end()) {
        scheduleHighlight();
        return;
    }
    const qsizetype line = m_storage.lineAt(selection.location);
    const qsizetype from = m_storage.lineStart(std::max<qsizetype>(line - 1, 0));
    colours->highlight(m_storage, TextRange::fromBounds(from, visible.end()), m_document->lineIndex());
    // Of a long text a pass colours what it is given, and the lines above an edit keep their
    // colours: what shows is done. A short one is coloured whole by every pass, and the
    // debounced pass also puts back the find marks and checks the spelling.
    if (m_storage.length() <= DocumentHighlighting::fullPassLimit || colours->wantsAnotherPass()
        || !m_findHighlightRanges.isEmpty() || m_isSpellChecking)
        scheduleHighlight();
}

void EditorSession::scheduleHighlight()
{
    m_pendingHighlight.start();
}

void EditorSession::markFindRanges()
{
    mark(m_findHighlightRanges, m_textView->theme().findHighlight);
}

void EditorSession::mark(const QList<TextRange> &ranges, const QColor &colour)
{
    const qsizetype length = m_storage.length();
    for (const TextRange &range : ranges)
        if (range.fitsIn(length))
            m_textView->textLayout()->addTemporaryAttribute(TextAttributeKey::backgroundColor, colour, range);
}

void EditorSession::unmark(const QList<TextRange> &ranges)
{
    const qsizetype length = m_storage.length();
    for (const TextRange &range : ranges)
        if (range.fitsIn(length))
            m_textView->textLayout()->removeTemporaryAttribute(TextAttributeKey::backgroundColor, range);
}

// --- What the views report --------------------------------------------------------------------

void EditorSession::textDidChange()
{
    if (m_isTornDown)
        return;
    m_document->refreshDirtyState();
    Q_EMIT NotificationHub::shared().documentTextChanged(m_document);
    for (const std::unique_ptr<DocumentSession> &shown : m_document->sessions()) {
        auto *pane = dynamic_cast<EditorSession *>(shown.get());
        if (!pane || pane->m_isTornDown || !pane->hasViews())
            continue;
        if (pane != this) {
            pane->scheduleHighlight();
            pane->syncFrames();
        } else {
            highlightEditedLines();
            updateCaretInfo();
            const TextRange selection = m_textView->selectedRange();
            m_typingCaret = selection.isEmpty() ? selection.location : -1;
            layOutEditedLines(*m_textView, m_storage);
        }
        // The document map repaints the rows of the edit itself, as the storage reports it.
        pane->refreshGutterWidth();
    }
}

void EditorSession::textViewDidChangeSelection()
{
    if (m_isTornDown || !hasViews())
        return;
    updateCaretInfo();
    updateBracketHighlight();
    // The text view repaints the rows the selection left and reached, and its band behind the
    // caret's line; the gutter the numbers whose style changed.
    m_gutter->followCaret();
    // The caret left the word being typed (or will have when the check runs).
    if (m_spellingHeldBack)
        scheduleSpellCheck();
    PluginCaretSignal::shared().caretMoved();
}

void EditorSession::boundsDidChange()
{
    if (m_isTornDown || !hasViews())
        return;
    m_gutter->update();
    if (m_containerView->showsDocumentMap())
        m_documentMap->update();
    sidewaysBoundsDidChange();
}

// The gutter and the map follow the rows in view alone; text that comes into view sideways (a
// long line's far part) may still need colouring and a spelling check.
void EditorSession::sidewaysBoundsDidChange()
{
    if (m_isTornDown || !hasViews())
        return;
    if (m_storage.length() > DocumentHighlighting::fullPassLimit)
        scheduleHighlight();
    scheduleSpellCheck();
}

void EditorSession::viewportDidResize()
{
    if (m_isTornDown || !hasViews())
        return;
    syncFrames();
    m_gutter->update();
    if (m_storage.length() > DocumentHighlighting::fullPassLimit)
        scheduleHighlight();
    scheduleSpellCheck();
}

bool EditorSession::eventFilter(QObject *watched, QEvent *event)
{
    // The view takes its new size only after this filter: the pane follows in the next pass.
    if (event->type() == QEvent::Resize && m_textView && watched == m_textView->viewport())
        QMetaObject::invokeMethod(this, &EditorSession::viewportDidResize, Qt::QueuedConnection);
    return EditorSessionInterface::eventFilter(watched, event);
}

// --- Caret, selection and scrolling -----------------------------------------------------------

void EditorSession::updateCaretInfo()
{
    if (m_isTornDown || !hasViews())
        return;
    const LineIndex &lines = currentLineIndex();
    const TextRange selection = m_textView->selectedRange();
    const qsizetype caret = std::min(m_storage.length(), selection.location);
    const qint64 line = lines.lineNumber(caret);
    const qint64 lineStart = lines.start(std::clamp<qint64>(line, 1, lines.lineCount()) - 1);
    publishFigure(m_caretLine, line, &EditorSession::caretLineChanged);
    publishFigure(m_caretColumn, std::max<qint64>(caret - lineStart, 0) + m_textView->virtualColumns() + 1,
                  &EditorSession::caretColumnChanged);
    publishFigure(m_caretOffset, caret, &EditorSession::caretOffsetChanged);
    publishFigure(m_selectionCharacters, selection.length, &EditorSession::selectionCharactersChanged);
    // The pieces the selected text splits into at its line breaks.
    publishFigure(m_selectionRanges,
                  selection.isEmpty() ? 0 : lines.lineNumber(selection.end()) - lines.lineNumber(selection.location) + 1,
                  &EditorSession::selectionRangesChanged);
}

// A caret move within a line leaves the other figures as they were; whoever shows them draws
// only what changed.
void EditorSession::publishFigure(qint64 &figure, qint64 value, void (EditorSession::*changed)())
{
    if (figure == value)
        return;
    figure = value;
    Q_EMIT(this->*changed)();
}

void EditorSession::select(TextRange range)
{
    // Ranges come from agents and plug-ins: only one that lies within the text is taken.
    if (!hasViews() || !range.fitsIn(m_storage.length()))
        return;
    m_textView->setSelectedRange(range);
    m_textView->scrollRangeToVisible(range);
    if (!m_isEditorAreaCollapsed)
        m_textView->setFocus(Qt::OtherFocusReason);
}

qsizetype EditorSession::topVisibleOffset() const
{
    if (m_isTornDown || !hasViews() || m_storage.length() == 0)
        return 0;
    const TextLayout *layout = m_textView->textLayout();
    const qreal y = std::max<qreal>(m_textView->visibleRect().top() - m_textView->textContainerInset().height(), 0);
    if (y >= layout->usedSize().height())
        return m_storage.length();
    return layout->lineFragmentAt(y).range.location;
}

void EditorSession::scroll(qsizetype toOffset)
{
    if (m_isTornDown || !hasViews())
        return;
    const qsizetype offset = std::clamp<qsizetype>(toOffset, 0, m_storage.length());
    const TextLayout *layout = m_textView->textLayout();
    const qreal y = m_storage.length() == 0 ? 0 : layout->lineFragmentForOffset(offset).rect.top();
    syncFrames();
    const qreal inset = m_textView->textContainerInset().height();
    const qreal textHeight = layout->usedSize().height() + 2 * inset;
    const qreal target =
        std::min(std::max<qreal>(textHeight - m_textView->viewport()->height(), 0), std::max<qreal>(inset + y, 0));
    m_textView->scrollToPoint(QPointF(0, target));
    m_gutter->update();
}

// --- Replacement ------------------------------------------------------------------------------

bool EditorSession::replace(TextRange range, const QString &with, const QString &actionName)
{
    return replace(QList<TextRange>{range}, QStringList{with}, actionName);
}

bool EditorSession::replace(const QList<TextRange> &ranges, const QStringList &with, const QString &actionName)
{
    if (ranges.size() != with.size())
        return false;
    // Ranges come from agents and plug-ins: negative parts, sums that overflow and ranges out
    // of order are refused, never clamped into some other edit.
    TextReplacements replacements;
    for (qsizetype index = 0; index < ranges.size(); ++index) {
        if (!replacements.append(ranges[index], with[index]))
            return false;
    }
    return replace(replacements, actionName);
}

bool EditorSession::replace(const TextReplacements &replacements, const QString &actionName,
                            std::optional<TextReplacementResult> result)
{
    if (m_isTornDown || !hasViews() || replacements.isEmpty() || !replacements.fitsIn(m_storage.length()))
        return false;
    // Asking registers the step that undoes the change, in the document's one history.
    if (!m_textView->shouldReplace(replacements, result ? &result->undoing : nullptr))
        return false;
    if (!result || !m_storage.replaceCharacters(replacements, std::move(*result)))
        (void)m_storage.replaceCharacters(replacements);
    m_textView->didChangeText();
    if (UndoManager *undo = m_textView->undoManager())
        undo->setActionName(actionName);
    return true;
}

void EditorSession::replaceEntireText(const QString &with, const QString &actionName)
{
    if (!hasViews())
        return;
    const TextRange whole{0, m_storage.length()};
    if (!m_textView->shouldChangeText(whole, with) || !m_storage.replaceCharacters(whole, with))
        return;
    m_textView->didChangeText();
    if (UndoManager *undo = m_textView->undoManager())
        undo->setActionName(actionName);
}

// --- Find and bracket marks -------------------------------------------------------------------

void EditorSession::setFindHighlights(const QList<TextRange> &ranges)
{
    if (!hasViews())
        return;
    unmark(m_findHighlightRanges);
    m_findHighlightRanges = ranges;
    markFindRanges();
}

void EditorSession::updateBracketHighlight()
{
    if (!hasViews())
        return;
    unmark(m_bracketHighlightRanges);
    m_bracketHighlightRanges.clear();
    const qsizetype length = m_storage.length();

    const TextRange selection = m_textView->selectedRange();
    if (!AppSettings::shared().highlightMatchingBrackets() || !selection.isEmpty() || length == 0)
        return;
    const auto bracketAt = [this](qsizetype offset) -> std::optional<std::pair<char16_t, bool>> {
        const char16_t c = m_storage.characterAt(offset).unicode();
        for (const auto &[opener, closer] : bracketPairs) {
            if (c == opener)
                return std::pair{closer, true};
            if (c == closer)
                return std::pair{opener, false};
        }
        return std::nullopt;
    };
    qsizetype position = selection.location;
    std::optional<std::pair<char16_t, bool>> candidate;
    if (position < length)
        candidate = bracketAt(position);
    if (!candidate) {
        if (position == 0)
            return;
        --position;
        candidate = bracketAt(position);
        if (!candidate)
            return;
    }
    const char16_t bracket = m_storage.characterAt(position).unicode();
    const auto [partner, opens] = *candidate;
    const qsizetype step = opens ? 1 : -1;
    qsizetype depth = 0;
    qsizetype examined = 0;
    for (qsizetype i = position; i >= 0 && i < length && examined < bracketScanLimit; i += step, ++examined) {
        const char16_t c = m_storage.characterAt(i).unicode();
        if (c == bracket) {
            ++depth;
        } else if (c == partner && --depth == 0) {
            m_bracketHighlightRanges = {TextRange{position, 1}, TextRange{i, 1}};
            mark(m_bracketHighlightRanges, m_textView->theme().bracketMatch);
            return;
        }
    }
}

// --- Bookmarks --------------------------------------------------------------------------------

void EditorSession::goToBookmark(bool previous)
{
    if (!hasViews())
        return;
    const QList<qint64> lines = m_document->bookmarkedLines();
    if (lines.isEmpty()) {
        QApplication::beep();
        return;
    }
    const qint64 current = m_caretLine;
    qint64 target;
    if (previous) {
        const auto before = std::lower_bound(lines.cbegin(), lines.cend(), current);
        target = before == lines.cbegin() ? lines.last() : *std::prev(before);
    } else {
        const auto after = std::upper_bound(lines.cbegin(), lines.cend(), current);
        target = after == lines.cend() ? lines.first() : *after;
    }
    m_textView->goToLine(target);
    updateCaretInfo();
    m_gutter->update();
}

void EditorSession::toggleBookmark(qint64 line)
{
    if (!hasViews())
        return;
    const LineIndex &lines = currentLineIndex();
    const qint64 number = std::clamp<qint64>(line, 1, lines.lineCount());
    QSet<qint64> offsets = m_document->bookmarkOffsets();
    const auto onLine = std::find_if(offsets.cbegin(), offsets.cend(),
                                     [&](qint64 offset) { return lines.lineNumber(offset) == number; });
    if (onLine != offsets.cend())
        offsets.erase(onLine);
    else
        offsets.insert(lines.start(number - 1));
    m_document->setBookmarkOffsets(offsets);
    m_gutter->update();
}

void EditorSession::removeBookmarkedLines()
{
    if (!hasViews())
        return;
    const QList<qint64> bookmarked = m_document->bookmarkedLines();
    if (bookmarked.isEmpty()) {
        QApplication::beep();
        return;
    }
    const LineIndex &lines = currentLineIndex();
    QList<TextRange> ranges;
    // From the bottom up, so that each deletion leaves the ranges above it where they were.
    for (auto line = bookmarked.crbegin(); line != bookmarked.crend(); ++line) {
        const qint64 start = lines.start(std::clamp<qint64>(*line, 1, lines.lineCount()) - 1);
        ranges.append(m_textView->lineRangeForRange(TextRange{qsizetype(start), 0}));
    }
    UndoManager *undo = m_textView->undoManager();
    if (undo)
        undo->beginUndoGrouping();
    for (const TextRange &range : std::as_const(ranges)) {
        if (range.fitsIn(m_storage.length()) && m_textView->shouldChangeText(range, QString())
            && m_storage.replaceCharacters(range, QString()))
            m_textView->didChangeText();
    }
    if (undo) {
        undo->endUndoGrouping();
        undo->setActionName(QStringLiteral("Remove Bookmarked Lines"));
    }
    m_document->setBookmarkOffsets({});
    m_gutter->update();
}

// --- What the document asks -------------------------------------------------------------------

void EditorSession::tearDown()
{
    if (m_isTornDown)
        return;
    m_isTornDown = true;
    m_pendingHighlight.stop();
    m_pendingSpelling.stop();
    disconnect(m_settingsSubscription);
    for (const QMetaObject::Connection &observation : m_observations)
        disconnect(observation);
    m_observations.clear();
    if (m_textView) {
        m_textView->viewport()->removeEventFilter(this);
        m_textView->setSession(nullptr);
    }
    if (m_gutter)
        m_gutter->setSession(nullptr);
    if (m_documentMap)
        m_documentMap->setSession(nullptr);
    // The views, and with the text view the pane's layout of the shared text, go as soon as
    // the event loop lets them; whoever hosts them sees them leave.
    if (m_containerView) {
        m_containerView->hide();
        m_containerView->deleteLater();
    }
}

TextRange EditorSession::selectedRange() const
{
    return m_textView ? m_textView->selectedRange() : TextRange{};
}

qsizetype EditorSession::columnSelectionRangeCount() const
{
    return m_textView && m_textView->hasColumnSelection() ? m_textView->columnRanges().size() : 1;
}

void EditorSession::setSelectedRange(TextRange range)
{
    if (m_textView)
        m_textView->setSelectedRange(range);
}

void EditorSession::setEditable(bool editable)
{
    if (m_textView)
        m_textView->setEditable(editable);
}

void EditorSession::redisplay()
{
    if (m_textView)
        m_textView->viewport()->update();
    if (m_gutter)
        m_gutter->update();
}

void EditorSession::focusTextView()
{
    // A view that is in no window yet has nothing to take the keyboard from.
    if (m_textView && m_textView->window() && m_textView->window()->isVisible())
        m_textView->setFocus(Qt::OtherFocusReason);
}
