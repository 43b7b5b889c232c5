/*
 * Runs find, count, mark and replace on the active pane's editor and reports each outcome in the
 * find status. A step to the next match is tried on the main thread first; counts, marks and
 * Replace All are tried there only for texts up to `atOnceLength`. What is too long or runs out of
 * time starts over on a worker through `BufferSearch`, which posts its results back as closures.
 * Those closures hold the editor weakly but the workspace and its `FindState` by plain pointer or
 * reference, so these two must outlive a search.
 */
#include "Editor/FindCommands.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Find/BufferFind.h"
#include "Core/Find/BufferMatching.h"
#include "Core/Find/BufferSearch.h"
#include "Core/Find/FindState.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSession.h"
#include "Text/TextReplacements.h"
#include "Text/TextStorage.h"

#include <QApplication>
#include <QPointer>

#include <memory>

namespace {

using BufferMatching::Limits;

QString selectedText(const EditorSession &editor)
{
    return editor.storage().substring(editor.selectedRange()).value_or(QString());
}

// What a count or the marks show as they come, on the main thread: the marks so far in the
// editor and the count so far in the status, until the end makes both final.
struct TallyDisplay {
    // Not owned, and used without a null test: the find state has to outlive each closure that
    // shares this display.
    FindState *find = nullptr;
    // Null once the session is gone; marks are then dropped while the status is still written.
    QPointer<EditorSession> editor;
    // False for a plain count, for which `add` does nothing and only totals are shown.
    bool marks = false;
    QList<TextRange> ranges;

    void add(const QList<TextRange> &found)
    {
        if (!marks || found.isEmpty())
            return;
        // The editor is given all the marks so far, not just the new ones: batches of 3 and 2 lead
        // to calls with 3 and then 5 ranges.
        ranges += found;
        if (editor)
            editor->setFindHighlights(ranges);
    }

    void showProgress(qsizetype total)
    {
        find->setStatus(marks ? BufferFind::partialMarkedText(total) : BufferFind::partialCountText(total));
    }

    void showEnd(const std::expected<qsizetype, FindError> &total)
    {
        if (!total) {
            // An error takes away the marks already shown, so that no partial set stays beside its
            // message. On success the marks stay as they were set.
            if (marks && editor)
                editor->setFindHighlights({});
            find->setStatus(total.error().message);
            return;
        }
        find->setStatus(marks ? BufferFind::markedText(*total) : BufferFind::countText(*total));
    }
};

qsizetype tallyLimit(bool marks)
{
    return marks ? BufferFind::markLimit : BufferFind::countLimit;
}

// Counts or marks on the worker, posting each batch and then the end to `display`.
void tallyInRun(BufferSearch::Run &run, const FindPattern &pattern, const std::shared_ptr<TallyDisplay> &display)
{
    const bool marks = display->marks;
    const std::expected<qsizetype, FindError> total = BufferMatching::collect(
        run.text(), pattern, std::nullopt, tallyLimit(marks), Limits::wholeBudget(run.cancellation()), marks,
        BufferFind::batchInterval, [&run, &display](QList<TextRange> found, qsizetype count) {
            // The closure owns its batch and shares `display`, so both are still there when it
            // runs after this function has gone on or returned.
            run.post([display, found = std::move(found), count] {
                display->add(found);
                display->showProgress(count);
            });
        });
    run.finish([display, total] { display->showEnd(total); });
}

// A run stopped before its end leaves no half-made status behind.
std::function<void(BufferSearch::Stop)> clearingStatus(FindState &find)
{
    // The returned function keeps a reference to `find` and clears the status whatever the reason
    // for the stop.
    return [&find](BufferSearch::Stop) { find.setStatus(QString()); };
}

} // namespace

// Takes all it needs from the workspace, which is why worker closures can make a new FindCommands
// from a workspace pointer alone.
FindCommands::FindCommands(Workspace &workspace) : m_workspace(workspace), m_find(workspace.find())
{
}

EditorSession *FindCommands::activeEditor() const
{
    EditorDocument *document = m_workspace.activeDocument();
    // Asking for the session makes one when the active pane has none yet, so null here means that
    // no document is active.
    return document ? EditorSession::in(*document, m_workspace.activeGroupID()) : nullptr;
}

EditorSession *FindCommands::editorToSearch() const
{
    // An empty query counts as no editor, so the commands that search need a single test.
    return m_find.query().isEmpty() ? nullptr : activeEditor();
}

BufferSearch &FindCommands::search() const
{
    return m_find.textSearch();
}

void FindCommands::showFind(bool replace, SearchScope scope)
{
    m_workspace.showFind(replace, scope);
}

void FindCommands::hideFind()
{
    m_find.setVisible(false);
    // The search is stopped before the marks are cleared, as it may still be adding some.
    search().cancel();
    if (EditorSession *editor = activeEditor())
        editor->setFindHighlights({});
    m_workspace.focusEditor();
}

bool FindCommands::showStep(EditorSession &editor, const FindEngine::FoundRange &found)
{
    // `found` has three outcomes: an error, a search that ended without a match, and a match. The
    // first two differ only in the message; both beep and leave the selection alone.
    if (!found || !*found) {
        m_find.setStatus(found ? BufferFind::noMatchesText() : found.error().message);
        QApplication::beep();
        return false;
    }
    editor.select(**found);
    return true;
}

bool FindCommands::findNext(bool backwards)
{
    EditorSession *editor = editorToSearch();
    if (!editor)
        return false;
    search().cancel();
    const TextRange selection = editor->selectedRange();
    const FindOptions options = m_find.options();
    const FindPattern pattern = BufferFind::patternOf(m_find.query(), options);
    // The view does not own its characters, so the text must not be edited before `tally` below is
    // done with it. `showStep` only moves the selection.
    const QStringView text = editor->storage().contiguousText();
    // One slice serves both the step and the count after it: what the step uses up is missing from
    // the count, which then goes to the worker sooner.
    const Limits slice = Limits::mainThreadSliceFromNow();
    const FindEngine::FoundRange found = BufferFind::step(text, pattern, options, selection, backwards, slice);
    if (!found && BufferMatching::ranOutOfTime(found.error())) {
        stepOnWorker(*editor, selection, backwards);
        // False means only that no match was shown at once; the worker may still select one later.
        return false;
    }
    if (!showStep(*editor, found))
        return false;
    tally(*editor, Tally::count, text, pattern, slice);
    return true;
}

void FindCommands::stepOnWorker(EditorSession &editor, TextRange selection, bool backwards)
{
    m_find.setStatus(BufferFind::searchingText());
    Workspace *workspace = &m_workspace;
    const QPointer<EditorSession> target(&editor);
    // Made with `marks` false, since what follows the step is a count.
    const auto display = std::make_shared<TallyDisplay>(TallyDisplay{&m_find, target, false, {}});
    // Query and options are copied into the closure, so the worker is not affected when the find
    // state changes while it runs.
    auto work = [workspace, target, display, selection, backwards, query = m_find.query(),
                 options = m_find.options()](BufferSearch::Run &run) {
        const FindPattern pattern = BufferFind::patternOf(query, options);
        const FindEngine::FoundRange found = BufferFind::step(run.text(), pattern, options, selection, backwards,
                                                              Limits::wholeBudget(run.cancellation()));
        auto show = [workspace, target, selection, found] {
            // A selection moved meanwhile is where the person now is: the step is dropped.
            if (target && target->selectedRange() == selection)
                FindCommands(*workspace).showStep(*target, found);
            else
                workspace->find().setStatus(QString());
        };
        // Without a match there is nothing to count, and the step's message is the run's end. With
        // one, the step is posted first and the count that follows ends the run.
        if (!found || !*found) {
            run.finish(std::move(show));
            return;
        }
        run.post(std::move(show));
        tallyInRun(run, pattern, display);
    };
    // The second handler is left empty: unlike a count or marks, a stopped step has nothing to
    // resume it.
    search().start(editor.storage(), editor, std::move(work), {clearingStatus(m_find), {}});
}

void FindCommands::tally(EditorSession &editor, Tally kind, QStringView text, const FindPattern &pattern,
                         const Limits &limits)
{
    const bool marks = kind == Tally::marks;
    // Longer texts skip the attempt here and go straight to the worker.
    if (text.size() <= BufferFind::atOnceLength) {
        TallyDisplay display{&m_find, &editor, marks, {}};
        const std::expected<qsizetype, FindError> total = BufferMatching::collect(
            text, pattern, std::nullopt, tallyLimit(marks), limits, marks, std::nullopt,
            [&display](QList<TextRange> found, qsizetype) { display.ranges = std::move(found); });
        // Only running out of time is left to the worker. A total or any other error, such as one
        // about the pattern, is final and shown now.
        if (total || !BufferMatching::ranOutOfTime(total.error())) {
            // Set before `showEnd`, which takes the marks away again when the search failed.
            if (marks)
                editor.setFindHighlights(display.ranges);
            display.showEnd(total);
            return;
        }
    }
    tallyOnWorker(editor, kind);
}

void FindCommands::tallyOnWorker(EditorSession &editor, Tally kind)
{
    m_find.setStatus(BufferFind::searchingText());
    const bool marks = kind == Tally::marks;
    // Marks of an earlier search go at once, as the new ones arrive batch by batch.
    if (marks)
        editor.setFindHighlights({});
    const auto display = std::make_shared<TallyDisplay>(TallyDisplay{&m_find, &editor, marks, {}});
    auto work = [display, query = m_find.query(), options = m_find.options()](BufferSearch::Run &run) {
        tallyInRun(run, BufferFind::patternOf(query, options), display);
    };
    Workspace *workspace = &m_workspace;
    // Runs the whole command again through a new FindCommands, so it reads the query, the options
    // and the active editor as they are by then, not as they were at the start.
    auto resume = [workspace, marks] {
        FindCommands commands(*workspace);
        marks ? commands.markAll() : commands.countMatches();
    };
    search().start(editor.storage(), editor, std::move(work), {clearingStatus(m_find), std::move(resume)});
}

void FindCommands::useSelectionForFind()
{
    const EditorSession *editor = activeEditor();
    // With nothing selected the query stays as it was rather than being emptied.
    if (editor && !editor->selectedRange().isEmpty())
        m_find.setQuery(selectedText(*editor));
}

void FindCommands::markAll()
{
    EditorSession *editor = editorToSearch();
    if (!editor)
        return;
    search().cancel();
    tally(*editor, Tally::marks, editor->storage().contiguousText(),
          BufferFind::patternOf(m_find.query(), m_find.options()), Limits::mainThreadSliceFromNow());
}

void FindCommands::countMatches()
{
    EditorSession *editor = editorToSearch();
    if (!editor)
        return;
    search().cancel();
    tally(*editor, Tally::count, editor->storage().contiguousText(),
          BufferFind::patternOf(m_find.query(), m_find.options()), Limits::mainThreadSliceFromNow());
}

void FindCommands::clearMarks()
{
    // Stopped first, so that the search is not still adding marks while they are cleared.
    search().cancel();
    if (EditorSession *editor = activeEditor())
        editor->setFindHighlights({});
    m_find.setStatus(QString());
}

void FindCommands::clearFind()
{
    m_find.setQuery(QString());
    m_find.setReplacement(QString());
    m_find.setStatus(QString());
    clearMarks();
}

void FindCommands::replaceCurrent()
{
    EditorSession *editor = editorToSearch();
    if (!editor)
        return;
    const std::optional<FindEdit> edit =
        BufferFind::replaceSelection(editor->storage().contiguousText(), editor->selectedRange(), m_find.query(),
                                     m_find.options(), m_find.replacement());
    // The caret goes behind the new text, so the next step does not match inside it: 4 units put
    // in at 10 leave the caret at 14. Without an edit, or when the editor refuses it, the command
    // is just a step to the next match.
    if (edit && editor->replace(edit->range, edit->text, QStringLiteral("Replace")))
        editor->setSelectedRange(TextRange{edit->range.location + edit->text.size(), 0});
    findNext(false);
}

void FindCommands::replaceAll()
{
    EditorSession *editor = editorToSearch();
    if (!editor)
        return;
    search().cancel();
    // Looking through the whole text for a count that could not be replaced helps nobody.
    if (!editor->textView() || !editor->textView()->isEditable()) {
        m_find.setStatus(BufferFind::nothingReplacedText(true));
        return;
    }
    const FindOptions options = m_find.options();
    // Worked out once from the selection as it is now and given to both paths, so the worker
    // covers the same range as the attempt here.
    const std::optional<TextRange> range = BufferFind::searchRange(options, editor->selectedRange());
    const QStringView text = editor->storage().contiguousText();
    if (text.size() <= BufferFind::atOnceLength) {
        const std::expected<TextReplacements, FindError> edits =
            BufferMatching::replacements(text, BufferFind::patternOf(m_find.query(), options), options.useRegex, range,
                                         m_find.replacement(), Limits::mainThreadSliceFromNow());
        // As in `tally`, only running out of time goes on to the worker; nothing has been replaced
        // by then, as the edits are applied in one go afterwards.
        if (edits || !BufferMatching::ranOutOfTime(edits.error())) {
            applyReplacements(*editor, edits);
            return;
        }
    }
    replaceAllOnWorker(*editor, range);
}

void FindCommands::replaceAllOnWorker(EditorSession &editor, std::optional<TextRange> range)
{
    m_find.setStatus(BufferFind::searchingText());
    Workspace *workspace = &m_workspace;
    FindState *find = &m_find;
    const QPointer<EditorSession> target(&editor);
    auto work = [workspace, find, target, range, query = m_find.query(), options = m_find.options(),
                 replacement = m_find.replacement()](BufferSearch::Run &run) {
        std::expected<TextReplacements, FindError> edits = BufferMatching::replacements(
            run.text(), BufferFind::patternOf(query, options), options.useRegex, range, replacement,
            Limits::wholeBudget(run.cancellation()),
            [&run, find](qsizetype count) { run.post([find, count] { find->setStatus(BufferFind::partialCountText(count)); }); });
        // The new text is written here too, from the text searched: the main thread only takes
        // it. Shared rather than copied on the way, so that it stays the storage's to take.
        auto result = std::make_shared<std::optional<TextReplacementResult>>();
        // After an error, without matches or once cancelled, no text is written and the result
        // stays empty.
        if (edits && !edits->isEmpty() && !run.isCancelled())
            *result = TextStorage::resultOf(run.text(), *edits);
        // Moved only now, because `resultOf` above still reads the edits.
        auto found = std::make_shared<const std::expected<TextReplacements, FindError>>(std::move(edits));
        // Back on the main thread, the edits are applied only if the session still exists. The
        // result is moved out of its shared holder, so this closure can use it just once.
        run.finish([workspace, target, found, result] {
            if (target)
                FindCommands(*workspace).applyReplacements(*target, *found, std::move(*result));
        });
    };
    auto stopped = [find](BufferSearch::Stop why) {
        // An edit made meanwhile is named in the status, since the ranges found belong to the text
        // before it; any other stop just clears the status.
        find->setStatus(why == BufferSearch::Stop::edited ? BufferFind::textChangedText() : QString());
    };
    search().start(editor.storage(), editor, std::move(work), {std::move(stopped), {}});
}

void FindCommands::applyReplacements(EditorSession &editor, const std::expected<TextReplacements, FindError> &edits,
                                     std::optional<TextReplacementResult> result)
{
    // The three ways to change nothing each get their own message: a failed search, no matches,
    // and an editor that refuses the edit.
    if (!edits) {
        m_find.setStatus(edits.error().message);
        return;
    }
    if (edits->isEmpty()) {
        m_find.setStatus(BufferFind::noMatchesText());
        return;
    }
    // Only the matches change, so the undo step keeps what they were rather than the whole text.
    if (!editor.replace(*edits, QStringLiteral("Replace All"), std::move(result))) {
        // The message depends on whether the document is read-only, since the editor can also
        // refuse for other reasons, such as having been torn down.
        m_find.setStatus(BufferFind::nothingReplacedText(editor.document().isReadOnly()));
        return;
    }
    m_find.setStatus(BufferFind::replacedText(edits->count()));
}
