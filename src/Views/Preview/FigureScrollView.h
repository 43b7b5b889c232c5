#pragma once

#include <QPointer>
#include <QScrollArea>
#include <QSizeF>

class QNativeGestureEvent;

// A scroll area that shows a figure's widget fitted to its width until the user zooms: the
// fit is min(1, width / figure width), zoom never goes below it nor above 8, and a user's zoom
// stays until a wider pane's fit overtakes it. Zoom is Ctrl+wheel, a touchpad pinch, or
// Ctrl+double-click (to 2× where the pointer is, and back to the fit). At the fit, a figure no
// taller than the view hands the wheel on to whatever scrolls around it.
class FigureScrollView : public QScrollArea {
    Q_OBJECT

public:
    static constexpr qreal maximumMagnification = 8;

    explicit FigureScrollView(QWidget *parent = nullptr);

    // Shows `content`, owned from now on, at `figureSize` times the magnification.
    void setFigureContent(QWidget *content, QSizeF figureSize);
    void setFigureSize(QSizeF figureSize);

    qreal magnification() const { return m_magnification; }
    qreal fitMagnification() const { return m_fitMagnification; }
    bool hasBeenMagnified() const { return m_hasBeenMagnified; }

    // The user's zoom, about `anchor` in the viewport (its centre when null).
    void magnify(qreal factor, QPointF anchor = QPointF(-1, -1));
    void smartMagnify(QPointF anchor);

signals:
    void magnificationChanged(qreal magnification);

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    bool viewportEvent(QEvent *event) override;

private:
    void fit();
    void setMagnification(qreal magnification, QPointF anchor);
    void sizeContent();
    bool passesWheelOn() const;
    QPointF viewportCentre() const;

    QSizeF m_figureSize;
    qreal m_fitMagnification = 1;
    qreal m_magnification = 1;
    bool m_hasBeenMagnified = false;
};
