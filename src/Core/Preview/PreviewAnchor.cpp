/*
 * Maps between source offsets and block indexes in both directions. A negative source marks a
 * block without a place in the text, and both functions pass over it.
 */
#include "Core/Preview/PreviewAnchor.h"

std::optional<qsizetype> PreviewAnchor::index(qsizetype forSourceOffset, const QList<PreviewNode> &nodes)
{
    if (nodes.isEmpty())
        return std::nullopt;
    // An offset before the first placed block gives index 0. With sources 0, -1 and 40, offset 30
    // gives 0 and offset 40 gives 2.
    qsizetype found = 0;
    for (qsizetype i = 0; i < nodes.size(); ++i) {
        const qsizetype source = nodes.at(i).source;
        if (source < 0)
            continue;
        // Producers emit blocks in source order: the first later block ends the walk.
        if (source > forSourceOffset)
            break;
        found = i;
    }
    return found;
}

std::optional<qsizetype> PreviewAnchor::sourceOffset(qsizetype atIndex, const QList<PreviewNode> &nodes)
{
    if (atIndex < 0 || atIndex >= nodes.size())
        return std::nullopt;
    // A block without a source takes that of the nearest one before it.
    for (qsizetype i = atIndex; i >= 0; --i) {
        if (nodes.at(i).source >= 0)
            return nodes.at(i).source;
    }
    return std::nullopt;
}
