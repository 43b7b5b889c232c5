#pragma once

#include "Views/Preview/PreviewFigurePainter.h"

#include <QWidget>

// A figure drawn at whatever size the widget has, scaled by its width over the figure's: the
// scroller zooms by resizing it, and every paint draws only the exposed part, so no image of
// the whole scaled figure is ever made.
class PreviewFigureCanvas : public QWidget {
    Q_OBJECT

public:
    PreviewFigureCanvas(const PreviewFigure &figure, const PreviewStyle &style, QWidget *parent = nullptr);

    void setFigure(const PreviewFigure &figure, const PreviewStyle &style);
    QSizeF figureSize() const { return m_figureSize; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QSizeF m_figureSize;
    PreviewFigurePainter m_painter;
};
