/*
 * Catches the document's line index up with its text storage before handing it out, so each caller
 * reads current line numbers.
 */
#include "Editor/EditorSessionInterface.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/LineIndex.h"
#include "Text/TextStorage.h"

EditorSessionInterface::~EditorSessionInterface() = default;

LineIndex &EditorSessionInterface::currentLineIndex() const
{
    EditorDocument &shown = document();
    LineIndex &index = shown.lineIndex();
    index.rebuildIfNeeded(shown.textStorage());
    return index;
}
