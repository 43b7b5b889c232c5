#pragma once

#include "Core/Preview/PreviewInk.h"

#include <QString>

// Text placed in a figure: which point of the text sits at (x, y) is told by `alignment`
// (horizontally) and `baseline` (vertically).
struct PreviewFigureLabel {
    // Raw values "leading", "center", "trailing".
    enum class Alignment { leading, center, trailing };
    // Raw values "top", "middle", "bottom".
    enum class Baseline { top, middle, bottom };

    QString text;
    double x = 0;
    double y = 0;
    double size = 13;
    Alignment alignment = Alignment::center;
    Baseline baseline = Baseline::middle;
    bool isBold = false;
    bool isItalic = false;
    bool isMonospaced = false;
    PreviewInk ink = PreviewInk::named(PreviewInk::Kind::foreground);

    friend bool operator==(const PreviewFigureLabel &, const PreviewFigureLabel &) = default;
};
