#pragma once

#include <QColor>
#include <QSplitter>

// A split between editor panes that the user can drag: a hairline in the editor theme's
// separator colour, with a wider band around it to grab. Panes never collapse.
class PaneSplitter : public QSplitter {
    Q_OBJECT

public:
    static constexpr int handleBand = 5;

    explicit PaneSplitter(Qt::Orientation orientation, QWidget *parent = nullptr);

    void setColours(const QColor &background, const QColor &line);
    QColor background() const { return m_background; }
    QColor line() const { return m_line; }
    // Gives every pane the same share of the room.
    void divideEvenly();

protected:
    QSplitterHandle *createHandle() override;

private:
    QColor m_background;
    QColor m_line;
};
