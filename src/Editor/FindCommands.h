#pragma once

#include "Core/Find/FindEdit.h"
#include "Core/Find/FindError.h"
#include "Core/Find/SearchScope.h"
#include "Platform/TextRange.h"
#include "Text/TextReplacementResult.h"

#include <QList>
#include <QStringView>

#include <expected>
#include <optional>

class BufferSearch;
class EditorSession;
class FindPattern;
class FindState;
class TextReplacements;
class Workspace;
namespace BufferMatching {
struct Limits;
}

// The find and replace commands of one window, acting on its active editor: the active pane's
// session of the active document. They read the query, the replacement and the switches of
// the window's `FindState` and report in its status line. Made for each use; it holds nothing
// but the window. Main thread only.
//
// Every command that searches needs an active document and a query; without either it does
// nothing at all, and `findNext` answers false.
//
// A command answers at once when the main thread can search within its slice
// (`BufferMatching::mainThreadSlice`): a text of up to `BufferFind::atOnceLength` units, or a
// match near the caret. Otherwise the window's `BufferSearch` takes it to a worker: the count
// or the marks come in batches, the status reading "12 matches…" until the count is final; a
// step selects its match when the worker finds it, unless the selection moved meanwhile; and
// Replace All makes its edit when the worker has found every match. A new command, a new
// query or new switches replace a search still running, and an edit of the text stops it (a
// count or the marks are then taken again once the typing settles).
class FindCommands {
public:
    explicit FindCommands(Workspace &workspace);

    // Opens the find interface in `scope`, with or without the replace row, takes a short
    // selection as the query and asks the interface to take the keyboard.
    void showFind(bool replace, SearchScope scope);
    // Hides the find interface, removes the marks and gives the editor the keyboard back. The
    // status stays, unless it is that of a search still running, which stops.
    void hideFind();

    // Selects the next match after the selection (`backwards`: the one before it) and counts
    // the matches; beeps when there is none. True when a match was selected at once.
    bool findNext(bool backwards);
    // Any selection becomes the query, however long.
    void useSelectionForFind();
    // Marks every match, up to `BufferFind::markLimit`.
    void markAll();
    void countMatches();
    // Removes the marks and the status.
    void clearMarks();
    // Empties query, replacement and status, then removes the marks.
    void clearFind();

    // Replaces the selection when it is exactly a match (undo step "Replace"), then finds the
    // next match.
    void replaceCurrent();
    // Replaces every match, or those in the selection when the commands keep to it, as one undo
    // step "Replace All". A document the editor may not change is left alone and the status
    // says so.
    void replaceAll();

private:
    enum class Tally { count, marks };

    EditorSession *activeEditor() const;
    // The active editor when there is a query to look for in it.
    EditorSession *editorToSearch() const;
    BufferSearch &search() const;

    // Selects a step's match, or reports and beeps that there is none; true when selected.
    bool showStep(EditorSession &editor, const std::expected<std::optional<TextRange>, FindError> &found);
    void stepOnWorker(EditorSession &editor, TextRange selection, bool backwards);
    // Counts or marks every match: at once within `limits` when the text is short enough, else
    // on the worker.
    void tally(EditorSession &editor, Tally kind, QStringView text, const FindPattern &pattern,
               const BufferMatching::Limits &limits);
    void tallyOnWorker(EditorSession &editor, Tally kind);
    void replaceAllOnWorker(EditorSession &editor, std::optional<TextRange> range);
    void applyReplacements(EditorSession &editor, const std::expected<TextReplacements, FindError> &edits,
                           std::optional<TextReplacementResult> result = std::nullopt);

    Workspace &m_workspace;
    FindState &m_find;
};
