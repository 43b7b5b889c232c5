#pragma once

#include "Core/Preview/PreviewFigureBox.h"
#include "Core/Preview/PreviewFigureLabel.h"
#include "Core/Preview/PreviewFigureLine.h"

// One shape of a figure. `kind` tells which one content field holds it; the others keep their
// defaults, so that two shapes compare by what they draw.
struct PreviewShape {
    enum class Kind { box, ellipse, line, label };

    Kind kind = Kind::box;
    // The rectangle of a box, or the one an ellipse fills.
    PreviewFigureBox boxContent;
    PreviewFigureLine lineContent;
    PreviewFigureLabel labelContent;

    static PreviewShape box(PreviewFigureBox box) { return PreviewShape{Kind::box, std::move(box), {}, {}}; }
    static PreviewShape ellipse(PreviewFigureBox box) { return PreviewShape{Kind::ellipse, std::move(box), {}, {}}; }
    static PreviewShape line(PreviewFigureLine line) { return PreviewShape{Kind::line, {}, std::move(line), {}}; }
    static PreviewShape label(PreviewFigureLabel label) { return PreviewShape{Kind::label, {}, {}, std::move(label)}; }

    friend bool operator==(const PreviewShape &, const PreviewShape &) = default;
};
