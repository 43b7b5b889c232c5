#pragma once

#include <QColor>
#include <QWidget>

// A filled strip: the rule under a heading, a horizontal rule, the bar beside a quote. A fixed
// `thickness` across, stretching along.
class PreviewBar : public QWidget {
    Q_OBJECT

public:
    PreviewBar(Qt::Orientation orientation, int thickness, const QColor &colour, QWidget *parent = nullptr);

    QColor colour() const { return m_colour; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QColor m_colour;
};
