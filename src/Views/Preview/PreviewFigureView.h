#pragma once

#include "Core/Preview/PreviewFigure.h"
#include "Core/Preview/PreviewStyle.h"

#include <QWidget>

class PreviewFigureCanvas;
class PreviewFigureScroller;

// The one drawing of a figure, zoomable. Filling the pane, the drawing takes all the room;
// otherwise it keeps the figure's proportions, at most the figure's own width, at the leading
// edge of the full width (heightForWidth tells its layout how tall that makes it).
class PreviewFigureView : public QWidget {
    Q_OBJECT

public:
    PreviewFigureView(const PreviewFigure &figure, const PreviewStyle &style, bool fillsPane, QWidget *parent = nullptr);

    void setFigure(const PreviewFigure &figure, const PreviewStyle &style);
    const PreviewFigure &figure() const { return m_figure; }
    bool fillsPane() const { return m_fillsPane; }
    PreviewFigureScroller *scroller() const { return m_scroller; }
    PreviewFigureCanvas *canvas() const { return m_canvas; }

    // The drawing's rectangle in this view for the view's current size.
    QRect drawingRect() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QSizeF fittedSize(QSizeF space) const;

    PreviewFigure m_figure;
    bool m_fillsPane = false;
    PreviewFigureCanvas *m_canvas = nullptr;
    PreviewFigureScroller *m_scroller = nullptr;
};
