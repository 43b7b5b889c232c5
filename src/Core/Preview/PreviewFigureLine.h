#pragma once

#include "Core/Preview/PreviewInk.h"

#include <QList>
#include <QPointF>

// A polyline through its points in order, closed (and then fillable) when `isClosed`.
struct PreviewFigureLine {
    QList<QPointF> points;
    PreviewInk stroke = PreviewInk::named(PreviewInk::Kind::border);
    double strokeWidth = 1;
    bool isDashed = false;
    bool hasArrowAtStart = false;
    bool hasArrowAtEnd = false;
    bool isClosed = false;
    PreviewInk fill = PreviewInk::named(PreviewInk::Kind::none);

    friend bool operator==(const PreviewFigureLine &, const PreviewFigureLine &) = default;
};
