#pragma once

#include "Views/Preview/FigureScrollView.h"

#include "Core/Preview/PreviewFigure.h"

// The zoomable drawing of a figure: a FigureScrollView whose content is a widget of the
// figure's size, made again by `update` when the figure changes.
class PreviewFigureScroller : public FigureScrollView {
    Q_OBJECT

public:
    PreviewFigureScroller(const PreviewFigure &figure, QWidget *content, QWidget *parent = nullptr);

    // Replaces the content (owned from now on) for `figure`, keeping a user's zoom.
    void update(const PreviewFigure &figure, QWidget *content);
};
