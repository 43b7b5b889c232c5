#pragma once

#include "Core/Preview/PreviewFigure.h"

// A figure of a rendered preview and the document position of the object character that
// reserves its room.
struct PreviewRenderingFigure {
    int position = 0;
    PreviewFigure figure;
};
