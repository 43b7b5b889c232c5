#pragma once

#include "Core/Preview/PreviewNode.h"
#include "Core/Preview/PreviewStyle.h"
#include "Views/Preview/PreviewRendering.h"
#include "Views/Preview/PreviewTextChange.h"

#include <QList>

#include <optional>

// Preview blocks written as one QTextDocument for the preview's text view: paragraphs with
// block formats, headings, rules and tables as tables, code and quotes as frames the view
// paints behind, figures as object characters that reserve their room.
namespace PreviewTextBuilder {

// Main thread: the document's fonts and layout belong to the GUI thread.
PreviewRendering render(const QList<PreviewNode> &nodes, const PreviewStyle &style);

// Makes `rendering`, written from `shown` in `style`, what `render(nodes, style)` would give,
// in place: only the top-level blocks between those alike at the start and at the end are
// written again, in one edit of the document, so that its layout keeps the lines of the
// others. None, with the rendering untouched, when writing it anew is the better way: the
// first block changes whether it writes anything, or more than half the blocks changed.
std::optional<PreviewTextChange> update(PreviewRendering &rendering, const QList<PreviewNode> &shown,
                                        const QList<PreviewNode> &nodes, const PreviewStyle &style);

// Tables of more rows are written as tab-aligned rows: a QTextTable's layout grows steeply
// with its rows.
inline constexpr int tableRowLimit = 500;

// Blocks nested deeper than this below a top-level block are left out.
inline constexpr int depthLimit = 8;

} // namespace PreviewTextBuilder
