#include "Editor/EditorSessionInterface.h"

#include "Core/LineIndex.h"
#include "Editor/CodeTextView.h"
#include "Platform/TextStorage.h"

EditorSessionInterface::~EditorSessionInterface() = default;

LineIndex &EditorSessionInterface::currentLineIndex()
{
    LineIndex &index = lineIndex();
    if (!index.isStale())
        return index;
    if (const CodeTextView *view = textView()) {
        const TextStorage *storage = view->textStorage();
        index.rebuildIfNeeded(LineIndex::ChunkedText{
            storage->length(),
            [storage](TextRange range, const std::function<bool(QStringView, qsizetype)> &visitor) {
                storage->enumerateChunks(range, visitor);
            }});
    }
    return index;
}
