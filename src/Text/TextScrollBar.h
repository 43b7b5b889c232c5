#pragma once

#include <QRect>
#include <QScrollBar>

#include <optional>

// A text view's scroll bar. A long text grows by a line with each Return: the range changes,
// but the slider stays where it was to the pixel, and repainting the bar would only lengthen the
// keystroke's frame. This bar repaints for a change of its range or value only when what it
// draws moves: the slider, or an end reached or left (where a style greys out an arrow).
class TextScrollBar : public QScrollBar {
    Q_OBJECT

public:
    explicit TextScrollBar(Qt::Orientation orientation, QWidget *parent = nullptr);

protected:
    void sliderChange(SliderChange change) override;
    void paintEvent(QPaintEvent *event) override;

private:
    struct Look {
        QRect slider;
        bool atMinimum = false;
        bool atMaximum = false;
        bool operator==(const Look &) const = default;
    };
    Look look() const;

    // What the last paint drew; none before the first.
    std::optional<Look> m_painted;
};
