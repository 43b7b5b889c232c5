#pragma once

#include <QSplitterHandle>

class PaneSplitter;

// The divider of a `PaneSplitter`: its background with a one-pixel line down the middle.
class PaneSplitterHandle : public QSplitterHandle {
    Q_OBJECT

public:
    PaneSplitterHandle(Qt::Orientation orientation, PaneSplitter *parent);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    PaneSplitter *m_splitter;
};
