#pragma once

#include "Core/Preview/PreviewShape.h"

#include <QList>
#include <QString>

#include <optional>

// A small vector drawing: shapes in drawing order (later ones on top) in a coordinate space of
// `width` by `height` points, with an optional caption.
struct PreviewFigure {
    double width = 0;
    double height = 0;
    QList<PreviewShape> shapes;
    std::optional<QString> label;

    friend bool operator==(const PreviewFigure &, const PreviewFigure &) = default;
};
