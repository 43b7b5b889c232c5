#pragma once

#include "Core/Find/SearchScope.h"

class EditorSession;
class FindState;
class Workspace;

// The find and replace commands of one window, acting on its active editor: the active pane's
// session of the active document. They read the query, the replacement and the switches of
// the window's `FindState` and report in its status line. Made for each use; it holds nothing
// but the window. Main thread only.
//
// Every command that searches needs an active document and a query; without either it does
// nothing at all, and `findNext` answers false.
class FindCommands {
public:
    explicit FindCommands(Workspace &workspace);

    // Opens the find interface in `scope`, with or without the replace row, takes a short
    // selection as the query and asks the interface to take the keyboard.
    void showFind(bool replace, SearchScope scope);
    // Hides the find interface, removes the marks and gives the editor the keyboard back. The
    // status stays.
    void hideFind();

    // Selects the next match after the selection (`backwards`: the one before it) and counts
    // the matches; beeps when there is none. True when a match was selected.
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
    EditorSession *activeEditor() const;
    // The active editor when there is a query to look for in it.
    EditorSession *editorToSearch() const;

    Workspace &m_workspace;
    FindState &m_find;
};
