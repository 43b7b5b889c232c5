#include "Editor/FindCommands.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Find/BufferFind.h"
#include "Core/Find/FindState.h"
#include "Core/Workspace/Workspace.h"
#include "Editor/CodeTextView.h"
#include "Editor/EditorSession.h"
#include "Text/TextStorage.h"

#include <QApplication>

namespace {

QString selectedText(const EditorSession &editor)
{
    return editor.storage().substring(editor.selectedRange()).value_or(QString());
}

} // namespace

FindCommands::FindCommands(Workspace &workspace) : m_workspace(workspace), m_find(workspace.find())
{
}

EditorSession *FindCommands::activeEditor() const
{
    EditorDocument *document = m_workspace.activeDocument();
    return document ? EditorSession::in(*document, m_workspace.activeGroupID()) : nullptr;
}

EditorSession *FindCommands::editorToSearch() const
{
    return m_find.query().isEmpty() ? nullptr : activeEditor();
}

void FindCommands::showFind(bool replace, SearchScope scope)
{
    m_workspace.showFind(replace, scope);
}

void FindCommands::hideFind()
{
    m_find.setVisible(false);
    if (EditorSession *editor = activeEditor())
        editor->setFindHighlights({});
    m_workspace.focusEditor();
}

bool FindCommands::findNext(bool backwards)
{
    EditorSession *editor = editorToSearch();
    if (!editor)
        return false;
    const BufferFind::Step step = BufferFind::findNext(editor->storage().contiguousText(), editor->selectedRange(),
                                                       m_find.query(), m_find.options(), backwards);
    if (step.found)
        editor->select(*step.found);
    m_find.setStatus(step.status);
    if (step.beeps)
        QApplication::beep();
    return step.found.has_value();
}

void FindCommands::useSelectionForFind()
{
    const EditorSession *editor = activeEditor();
    if (editor && !editor->selectedRange().isEmpty())
        m_find.setQuery(selectedText(*editor));
}

void FindCommands::markAll()
{
    EditorSession *editor = editorToSearch();
    if (!editor)
        return;
    BufferFind::Marks marks = BufferFind::markAll(editor->storage().contiguousText(), m_find.query(), m_find.options());
    editor->setFindHighlights(marks.ranges);
    m_find.setStatus(marks.status);
}

void FindCommands::countMatches()
{
    if (const EditorSession *editor = editorToSearch())
        m_find.setStatus(BufferFind::countMatches(editor->storage().contiguousText(), m_find.query(), m_find.options()));
}

void FindCommands::clearMarks()
{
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
    if (edit && editor->replace(edit->range, edit->text, QStringLiteral("Replace")))
        editor->setSelectedRange(TextRange{edit->range.location + edit->text.size(), 0});
    findNext(false);
}

void FindCommands::replaceAll()
{
    EditorSession *editor = editorToSearch();
    if (!editor)
        return;
    // Looking through the whole text for a count that could not be replaced helps nobody.
    if (!editor->textView() || !editor->textView()->isEditable()) {
        m_find.setStatus(BufferFind::nothingReplacedText(true));
        return;
    }
    const BufferFind::Replaced replaced =
        BufferFind::replaceAll(editor->storage().contiguousText(), editor->selectedRange(), m_find.query(),
                               m_find.options(), m_find.replacement());
    // Only the matches change, so the undo step keeps what they were rather than the whole text.
    QList<TextRange> ranges;
    QStringList texts;
    ranges.reserve(replaced.edits.size());
    texts.reserve(replaced.edits.size());
    for (const FindEdit &edit : replaced.edits) {
        ranges.append(edit.range);
        texts.append(edit.text);
    }
    if (!ranges.isEmpty() && !editor->replace(ranges, texts, QStringLiteral("Replace All"))) {
        m_find.setStatus(BufferFind::nothingReplacedText(editor->document().isReadOnly()));
        return;
    }
    m_find.setStatus(replaced.status);
}
