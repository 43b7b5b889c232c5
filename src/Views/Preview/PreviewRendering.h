#pragma once

#include "Views/Preview/PreviewRenderingCopyRegion.h"
#include "Views/Preview/PreviewRenderingFigure.h"

#include <QList>
#include <QTextDocument>

#include <memory>

// Preview blocks as one rich text, and what a view needs of it besides the text. Every
// position is a QTextDocument position, which counts block separators and the boundaries of
// frames and tables as one each.
struct PreviewRendering {
    // Shared so that a rendering can be passed around as a value; the view that shows it keeps
    // it alive.
    std::shared_ptr<QTextDocument> document;
    // One per top-level block, in order: the position where its output begins. A block that
    // wrote nothing has the start of the next one (or the end of the text).
    QList<int> blockStarts;
    QList<PreviewRenderingFigure> figures;
    // In document order.
    QList<PreviewRenderingCopyRegion> copyRegions;
};
