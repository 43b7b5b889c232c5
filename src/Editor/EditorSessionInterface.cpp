#include "Editor/EditorSessionInterface.h"

#include "Core/Documents/EditorDocument.h"
#include "Core/Documents/LineIndex.h"
#include "Text/TextStorage.h"

EditorSessionInterface::~EditorSessionInterface() = default;

LineIndex &EditorSessionInterface::currentLineIndex() const
{
    EditorDocument &shown = document();
    LineIndex &index = shown.lineIndex();
    if (index.isStale()) {
        const TextStorage *storage = &shown.textStorage();
        index.rebuildIfNeeded(LineIndex::ChunkedText{
            storage->length(),
            [storage](TextRange range, const std::function<bool(QStringView, qsizetype)> &visitor) {
                storage->enumerateChunks(range, visitor);
            }});
    }
    return index;
}
