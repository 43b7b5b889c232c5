/*
 * Chooses the clipboard text by which alternative the region's content holds.
 */
#include "Views/Preview/PreviewRenderingCopyRegion.h"

QString PreviewRenderingCopyRegion::copyText() const
{
    if (const auto *table = std::get_if<PreviewTable>(&content))
        return table->markdown();
    return std::get<QString>(content);
}
