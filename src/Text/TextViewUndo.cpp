#include "Text/TextView.h"

#include "Text/TextStorage.h"
#include "Text/TextViewPrivate.h"
#include "Text/UndoManager.h"

#include <QScopedValueRollback>

#include <algorithm>
#include <numeric>
#include <optional>
#include <vector>

namespace {

// The view whose Undo or Redo is running, so that the selection the step restores lands in
// the pane the user is working in, whichever pane made the edit.
TextView *activeUndoView = nullptr;

bool splitsSurrogatePair(const TextStorage &storage, qsizetype offset)
{
    return storage.characterAt(offset - 1).isHighSurrogate() && storage.characterAt(offset).isLowSurrogate();
}

} // namespace

void TextView::registerUndo(const QList<TextRange> &ranges, const QStringList &replacements)
{
    if (ranges.size() != replacements.size())
        return;
    std::vector<qsizetype> order(size_t(ranges.size()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return ranges[a].location < ranges[b].location; });
    TextReplacements change;
    for (const qsizetype index : order) {
        if (!change.append(ranges[index], replacements[index]))
            return;
    }
    registerUndo(change);
}

void TextView::registerUndo(const TextReplacements &change, TextReplacements *undoing)
{
    if (!m_undoManager || !m_undoManager->isUndoRegistrationEnabled() || m_undoManager->isUndoing()
        || m_undoManager->isRedoing())
        return;
    std::expected<TextReplacements, TextStorageError> inverse =
        undoing ? std::expected<TextReplacements, TextStorageError>(std::move(*undoing)) : m_storage->inverseOf(change);
    if (!inverse)
        return;
    auto step = std::make_shared<EditStep>();
    step->replacements = std::move(*inverse);
    step->selectionBefore = m_selection;
    step->selectionAfter = m_selection;

    // The selection the change leaves is known only once the command that made it is done;
    // until then every selection change lands in the step.
    m_openStep = step;
    if (!m_closeStepPosted) {
        m_closeStepPosted = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_closeStepPosted = false;
                m_openStep.reset();
            },
            Qt::QueuedConnection);
    }

    auto action = [storage = QPointer<TextStorage>(m_storage), undoManager = m_undoManager,
                   origin = QPointer<TextView>(this), step] { revert(storage, undoManager, origin, step); };
    if (m_typing)
        m_undoManager->registerCoalescingUndo(this, std::move(action));
    else
        m_undoManager->registerUndo(std::move(action));
}

void TextView::closeOpenStep()
{
    m_openStep.reset();
}

// Puts back the text a step replaced and the selection from before it, and registers the
// step that does it again. It works on the storage, not on the view that made the change, so
// that the shared history still works after that pane is gone.
void TextView::revert(const QPointer<TextStorage> &storage, const QPointer<UndoManager> &undoManager,
                      const QPointer<TextView> &origin, const std::shared_ptr<EditStep> &step)
{
    if (!storage)
        return;
    auto inverse = std::make_shared<EditStep>();
    inverse->selectionBefore = step->selectionAfter;
    inverse->selectionAfter = step->selectionBefore;
    std::expected<TextReplacements, TextStorageError> redoing = storage->inverseOfWholeCharacters(step->replacements);
    if (!redoing)
        return;
    inverse->replacements = std::move(*redoing);
    TextView *view = activeUndoView && activeUndoView->m_storage == storage ? activeUndoView : origin.data();
    {
        std::optional<QScopedValueRollback<bool>> quiet;
        if (view)
            quiet.emplace(view->m_typing, false);
        (void)storage->replaceCharacters(step->replacements);
    }
    if (undoManager)
        undoManager->registerUndo([=] { revert(storage, undoManager, origin, inverse); });
    if (view) {
        QList<TextRange> selection = step->selectionBefore;
        for (TextRange &range : selection) {
            const qsizetype length = storage->length();
            qsizetype start = std::clamp<qsizetype>(range.location, 0, length);
            qsizetype end = std::clamp<qsizetype>(range.end(), start, length);
            start -= splitsSurrogatePair(*storage, start) ? 1 : 0;
            end += splitsSurrogatePair(*storage, end) ? 1 : 0;
            range = TextRange::fromBounds(start, end);
        }
        view->setSelectedRanges(selection);
        view->scrollRangeToVisible(view->selectedRange());
        view->didChangeText();
    }
}

void TextView::undo()
{
    replayHistory(&UndoManager::undo);
}

void TextView::redo()
{
    replayHistory(&UndoManager::redo);
}

void TextView::replayHistory(void (UndoManager::*replay)())
{
    if (!m_undoManager || !m_editable)
        return;
    closeOpenStep();
    QScopedValueRollback active(activeUndoView, this);
    (m_undoManager->*replay)();
}
