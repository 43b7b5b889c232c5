#pragma once

#include <QPointF>
#include <QWidget>

#include <functional>
#include <optional>

// A thin bar between two panels that the user drags to resize one of them. It shows the resize
// cursor of its axis, draws a one-pixel separator and reports how far the pointer has travelled
// along its axis since the button went down: rightwards for the horizontal axis, upwards for
// the vertical one (so dragging a bottom panel's top edge up gives a positive travel).
class PanelResizeHandle : public QWidget {
    Q_OBJECT

public:
    enum class Axis {
        vertical,   // the pointer moves up and down; heights are resized
        horizontal, // the pointer moves left and right; widths are resized
    };
    enum class Edge { leading, trailing };

    explicit PanelResizeHandle(Axis axis = Axis::vertical, std::optional<Edge> line = std::nullopt,
                               QWidget *parent = nullptr);

    Axis axis() const { return m_axis; }
    void setAxis(Axis axis);
    // Where the separator is drawn across a horizontal handle; none draws it in the middle.
    std::optional<Edge> line() const { return m_line; }
    void setLine(std::optional<Edge> line);
    // Called with the travel since the button went down, on every move while it is held.
    std::function<void(double travel)> onDrag;
    // Called when the button is released after a press on the handle.
    std::function<void()> onEnd;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    Qt::CursorShape cursorShape() const;

    Axis m_axis;
    std::optional<Edge> m_line;
    std::optional<QPointF> m_pressedAt;
};
