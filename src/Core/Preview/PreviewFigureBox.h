#pragma once

#include "Core/Preview/PreviewInk.h"

// A rectangle, or the ellipse that fills it, in a figure's coordinates.
struct PreviewFigureBox {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;
    double cornerRadius = 0;
    PreviewInk fill = PreviewInk::named(PreviewInk::Kind::surface);
    PreviewInk stroke = PreviewInk::named(PreviewInk::Kind::border);
    double strokeWidth = 1;
    bool isDashed = false;

    friend bool operator==(const PreviewFigureBox &, const PreviewFigureBox &) = default;
};
