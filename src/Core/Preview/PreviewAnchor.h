#pragma once

#include "Core/Preview/PreviewNode.h"

#include <QList>

#include <optional>

// Keeps a document's text and its preview scrolled together: source offsets to blocks and back.
// Blocks come in source order, and those of unknown source (negative) are passed over.
namespace PreviewAnchor {

// The last block starting at or before `offset`; 0 when none does; none without blocks.
std::optional<qsizetype> index(qsizetype forSourceOffset, const QList<PreviewNode> &nodes);

// The known source of the block at `atIndex`, or of the nearest one before it.
std::optional<qsizetype> sourceOffset(qsizetype atIndex, const QList<PreviewNode> &nodes);

} // namespace PreviewAnchor
