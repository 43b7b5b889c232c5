/*
 * Copies from a style the values that equality compares.
 */
#include "Views/Preview/PreviewStyleKey.h"

PreviewStyleKey PreviewStyleKey::of(const PreviewStyle &style)
{
    return {style.theme.id, style.bodySize, style.codeFont.family(), style.codeFont.pointSizeF(), style.baseUrl};
}
