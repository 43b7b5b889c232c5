#pragma once

#include "Core/Preview/PreviewFigure.h"
#include "Core/Preview/PreviewNode.h"
#include "Core/Preview/PreviewStyle.h"

#include <QList>

// Blocks and figures with every kind of content, shared by the screenshots and the timings.
namespace PreviewSamples {

PreviewStyle style(const Theme &theme);
PreviewFigure figure();
QList<PreviewNode> everyKind();

} // namespace PreviewSamples
